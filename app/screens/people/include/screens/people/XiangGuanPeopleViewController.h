// The related-people screen: page by page, the people the content server relates to one
// resource; a chosen person opens in the reader.
#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <memory>

#include <shell/BaseViewController.h>
#include <shell/widgets/PullRefreshTableHeaderView.h>
#include <shell/widgets/RefreshTableHeaderView.h>
#include <ui/Label.h>
#include <ui/TableView.h>

namespace shell {
// A forward declaration is enough here, because the header holds the HUD only through a
// shared_ptr.
class ProgressHUD;
}

namespace screens::people {

// Pushed by the resource list with the resource's type and id. Main thread only; replies reach
// it weakly through the service.
class XiangGuanPeopleViewController : public shell::BaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public shell::RefreshTableHeaderDelegate,
                                      public shell::PullRefreshTableHeaderDelegate {
public:
    // The tag set on the header's search icon.
    static constexpr int kSearchTag = 90232822;
    // The tag set on every view a row adds to its cell; the tests pick a row's views by this tag.
    static constexpr int kRowPieceTag = 10;
    // Every row is 80 high, matching the separator drawn at y 79.5.
    static constexpr double kRowHeight = 80;

    XiangGuanPeopleViewController();
    ~XiangGuanPeopleViewController() override;

    // dataId and typeId must be set before the view loads, because viewDidLoad sends the first
    // call with them.
    void setDataId(int32_t dataId) { dataId_ = dataId; }
    int32_t dataId() const { return dataId_; }
    void setTypeId(int32_t typeId) { typeId_ = typeId; }
    int32_t typeId() const { return typeId_; }
    // The 1-based page asked for last. A top refresh resets it to 1 and a bottom pull raises it by
    // one.
    int32_t page() const { return page_; }
    // Set only by a successful reply, and true only when its "nextpage" is 1.
    bool hasNextPage() const { return hasNextPage_; }
    // The rows of every page loaded so far, in order.
    const foundation::Value& datas() const { return datas_; }
    ui::TableView* table() const { return table_.get(); }
    // Null until a successful reply with rows places the footer.
    const shell::PullRefreshTableHeaderView* pullUpFooter() const { return upHeaderView_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Receives every reply to the people call; only status 0 changes the title and the rows.
    void requestfinish(const foundation::Value& reply);
    void requestFail() override;
    void loadPageData();
    void searchBtnClick();
    void btnBack();

    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void refreshTableHeaderDidTriggerRefresh(shell::RefreshTableHeaderView&) override;
    // Tells the top strip a refresh is running, from the trigger until doneLoadingTableViewData.
    bool refreshTableHeaderDataSourceIsLoading(shell::RefreshTableHeaderView&) override { return reloading_; }
    std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(shell::RefreshTableHeaderView&) override;
    void pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView&) override;
    // Tells the bottom strip a next-page load is running, from the request until
    // pulldoneLoadingTableViewData.
    bool pullrefreshTableHeaderDataSourceIsLoading(shell::PullRefreshTableHeaderView&) override { return upreloading_; }
    std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(shell::PullRefreshTableHeaderView&) override;
    void doneLoadingTableViewData();
    void pulldoneLoadingTableViewData();

private:
    // A new "加载中" HUD over the table; the one shown before is hidden first, so none is left behind.
    void showLoadingHUD();
    // Asks for one page of 20 people for typeId_ and dataId_, with the reply going to
    // requestfinish.
    void requestPage(const foundation::Value& pageNo);

    int32_t dataId_ = 0;
    int32_t typeId_ = 0;
    std::shared_ptr<shell::RefreshTableHeaderView> refreshHeaderView_;
    bool reloading_ = false;
    std::shared_ptr<shell::PullRefreshTableHeaderView> upHeaderView_;
    bool upreloading_ = false;
    std::shared_ptr<shell::ProgressHUD> hud_;
    std::shared_ptr<ui::Label> titleLab_;
    bool hasNextPage_ = false;
    // Starts at 1 so that the first reply replaces the list.
    int32_t page_ = 1;
    std::shared_ptr<ui::TableView> table_;
    // Starts as an empty array, so the row count is 0 before any reply.
    foundation::Value datas_ = foundation::Value::array();
};

}  // namespace screens::people
