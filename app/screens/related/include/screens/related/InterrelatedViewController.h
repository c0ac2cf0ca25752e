// The related-resources screen: page by page, the resources the content server relates to one
// resource, narrowed by a row of type filters; a chosen resource opens in its own screen.
#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <shell/BaseViewController.h>
#include <shell/widgets/PullRefreshTableHeaderView.h>
#include <shell/widgets/RefreshTableHeaderView.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/ScrollView.h>
#include <ui/TableView.h>

namespace shell {
class ProgressHUD;
}

namespace screens::related {

// Pushed by the resource list and the footprint map with the resource's title and id. Main thread
// only; replies reach it weakly through the service, and it cancels its request when it goes.
class InterrelatedViewController : public shell::BaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public shell::RefreshTableHeaderDelegate,
                                   public shell::PullRefreshTableHeaderDelegate {
public:
    static constexpr int kFilterBarTag = 2092232;
    static constexpr int kFilterScrollerTag = 20031;
    static constexpr int kAllIndicatorTag = 2000;
    static constexpr int kFirstColumnIndicatorTag = 2004;   // + the column's index
    static constexpr int kSeparatorTag = 10;
    static constexpr int kSearchTag = 90232822;
    static constexpr int kNumberLabelTag = 10;
    static constexpr int kRowPieceTag = 100000;
    static constexpr double kRowHeight = 80;
    // The tap that chooses "全部" rather than a column.
    static constexpr int kAllTypes = -1;

    InterrelatedViewController();
    ~InterrelatedViewController() override;

    void setDataId(int32_t dataId) { dataId_ = dataId; }
    int32_t dataId() const { return dataId_; }
    int32_t resourseType() const { return resourseType_; }
    int32_t move() const { return move_; }
    int32_t page() const { return page_; }
    bool hasNextPage() const { return hasNextPage_; }
    const foundation::Value& datasM() const { return datasM_; }
    ui::TableView* table() const { return table_.get(); }
    const shell::PullRefreshTableHeaderView* pullUpFooter() const { return upHeaderView_.get(); }

    // "多媒体电子书", "音频", "视频", "知识地图", "电子书", "文章", or "图片" for any other type.
    static std::string getType(int type);

    void viewDidLoad() override;

    void requestfinish(const foundation::Value& reply);
    void requestFail() override;
    // The filter tapped: a column's index, or kAllTypes.
    void ebookClick(int column);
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
    bool refreshTableHeaderDataSourceIsLoading(shell::RefreshTableHeaderView&) override { return reloading_; }
    std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(shell::RefreshTableHeaderView&) override;
    void pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView&) override;
    bool pullrefreshTableHeaderDataSourceIsLoading(shell::PullRefreshTableHeaderView&) override { return upreloading_; }
    std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(shell::PullRefreshTableHeaderView&) override;

private:
    void buildFilterBar();
    // The first page asks with the texts "1" and "20", later pages with the page as a number;
    // "type" goes along only while a filter is in force.
    void requestPage(const foundation::Value& pageNo);
    void requestFirstPage();
    void endLoading();
    void openResource(const foundation::Value& record);

    int32_t dataId_ = 0;
    foundation::Value data_;   // the filter columns, {"id", "name"} each
    int32_t resourseType_ = 0;
    int32_t move_ = 0;
    int32_t page_ = 1;
    bool hasNextPage_ = false;
    foundation::Value datasM_ = foundation::Value::array();
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Label> titleLab_;
    std::shared_ptr<ui::ScrollView> filterScroller_;
    std::shared_ptr<ui::Button> allIndicator_;
    std::vector<std::shared_ptr<ui::Button>> columnIndicators_;
    std::shared_ptr<shell::RefreshTableHeaderView> refreshHeaderView_;
    bool reloading_ = false;
    std::shared_ptr<shell::PullRefreshTableHeaderView> upHeaderView_;
    bool upreloading_ = false;
    std::shared_ptr<shell::ProgressHUD> hud_;
};

}  // namespace screens::related
