// The resource list: one column's resources (call 980), a tree node's (994) or a search's (984),
// twenty rows a page, with the pull-down reload and the pull-up next page, praise once per
// device, and the row's type choosing the screen that opens it. In search mode a search box with
// a filter panel sits under the header; a column with a tree menu gets the tree panel on its left.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/BackNavigation.h"
#include "shell/BaseViewController.h"
#include "shell/widgets/PullRefreshTableHeaderView.h"
#include "shell/widgets/RefreshTableHeaderView.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

namespace shell {
class ProgressHUD;
}
namespace screens::treemenu {
class TreeMenuView;
}

namespace screens::list {

// Made by an opener through the router, given its setters, then setCustomerTitle(), which loads
// the view. Main thread only.
class ListViewController : public shell::BaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::SearchBarDelegate,
                           public shell::RefreshTableHeaderDelegate,
                           public shell::PullRefreshTableHeaderDelegate,
                           public shell::OverlayCloser {
public:
    // Tags.
    static constexpr int kSearchButtonTag = 90232822;
    static constexpr int kSearchAreaTag = 9087654;
    static constexpr int kNoDataLabelTag = 10295334;
    static constexpr int kPraiseButtonTagBase = 1000;
    static constexpr int kRelatedButtonTagBase = 1000000;
    static constexpr int kSearchBoxTag = 19089;
    static constexpr int kSearchBarTag = 209534;
    static constexpr int kFilterButtonTag = 209122;
    // The handle's tag is 2910694523, which a 32-bit tag holds as this.
    static constexpr int kTreeHandleTag = int(int64_t(2910694523) - (int64_t(1) << 32));
    static constexpr int kTreeCoverTag = 928723092;
    static constexpr int kPageSize = 20;
    // Rows from which the pull-up footer exists.
    static constexpr size_t kFooterMinimumRows = 7;

    // `isNews`: every row in the news layout.
    explicit ListViewController(bool isNews = false);
    ~ListViewController() override;

    // Setters an opener calls before setCustomerTitle().
    void setDataId(int32_t id) { dataId_ = id; }
    void setTypeId(int32_t type) { typeId_ = type; }
    void setDtitle(std::string title) { dtitle_ = std::move(title); }
    void setIsSearch(int32_t search) { isSearch_ = search; }
    // Sets the title, loads the view and draws the title in the header.
    void setCustomerTitle(const std::string& title);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Replies: calls 980 and 994, call 984, call 981; requestFail() for a failed call.
    void requestfinish(const foundation::Value& reply);
    void searchFinish(const foundation::Value& reply);
    void praiseFinish(const foundation::Value& reply);
    void requestFail() override;

    // Touches of the header and the rows.
    void btnBack();
    void searchBtnClick();
    void praieBtnClick(ui::Button& sender);
    void xiangguan(ui::Button& sender);
    void interrelateClick(ui::Button& sender);

    // The search box and its filter panel (search mode).
    void showAll();
    void ebookClick(ui::Button& sender);
    void yearClick(ui::Button& sender);
    void keyWord(ui::Button& sender);
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    // The data of call 984 for `page` with the current text and filters.
    foundation::Value searchRequestData(int32_t page) const;

    // The tree panel (columns whose "treeMenu%i" is 1).
    void leftClick();
    void rightSwipeAction();
    void leftSwipeAction();
    void reverseBtnclick();
    void treeMenuClick(const foundation::Notification& notification);
    // A step back closes an open tree panel before the list goes.
    bool closeTopOverlay() override;

    // Table and scrolling.
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    double heightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;

    // The pull-down header and the pull-up footer.
    void refreshTableHeaderDidTriggerRefresh(shell::RefreshTableHeaderView& header) override;
    bool refreshTableHeaderDataSourceIsLoading(shell::RefreshTableHeaderView& header) override;
    std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(shell::RefreshTableHeaderView& header) override;
    void pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView& footer) override;
    bool pullrefreshTableHeaderDataSourceIsLoading(shell::PullRefreshTableHeaderView& footer) override;
    std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(
        shell::PullRefreshTableHeaderView& footer) override;

    // State, for the screens that open this one and for tests.
    int32_t dataId() const { return dataId_; }
    int32_t typeId() const { return typeId_; }
    bool isNews() const { return isNews_; }
    int32_t isSearch() const { return isSearch_; }
    int32_t page() const { return page_; }
    bool hasNextPage() const { return hasNextPage_; }
    int32_t searchType() const { return searchType_; }
    int32_t searchDate() const { return searchDate_; }
    int32_t keyWrodsType() const { return keyWrodsType_; }
    const foundation::Value& datas() const { return datas_; }
    ui::TableView* table() const { return table_.get(); }
    ui::SearchBar* searchInput() const { return searchInput_.get(); }
    treemenu::TreeMenuView* treeMenuView() const { return treeMenuView_.get(); }
    ui::View* maskView() const { return maskView_.get(); }
    shell::RefreshTableHeaderView* header() const { return refreshHeaderView_.get(); }
    shell::PullRefreshTableHeaderView* footer() const { return upHeaderView_.get(); }
    const std::string& dtitle() const { return dtitle_; }

private:

    bool hasTreeMenu() const;
    // One busy overlay at a time: a new one replaces the one a cancelled call left behind.
    void showLoadingHud();
    void hideHud();
    // The pull-down reload (and the first page): page 1 of the list's call.
    void loadPageData();
    void requestColumnPage();
    // What every page reply does: the rows and the footer of a good one, and the loadings end.
    // True for a good reply.
    bool takePage(const foundation::Value& reply);
    void showPage(const foundation::Value& reply);
    // A refused or failed page: a pull-up's page number is given back.
    void pageRefused();
    // After a good 980 or 994 reply: the panel shows, with the reply's tree when it has one.
    void handTreeData(const foundation::Value& reply);
    // The tree panel (when there is one) becomes fully visible.
    void revealTreePanel();
    // Slides the handle and the table to x.
    void slideTreePanelTo(double x);
    // The table takes touches again, the cover goes, the list slides back over the panel.
    void closeTreePanel();
    void placeFooter();
    void doneLoadingTableViewData();
    void doneUpLoadingTableViewData();
    void openResource(const foundation::Value& record);
    // The record of a row button, or null when the rows changed since it was drawn.
    foundation::Value* recordAt(int index);
    void buildSearchBox();
    // The filter panel's rows, made each time the box has unfolded, opening on the current choice.
    void buildFilterPanel();
    void buildTreeMenu();
    void showNoDataLabel();

    int32_t dataId_ = 0;
    [[maybe_unused]] bool leftVisible_ = false;  // declared as the screen always had it; nothing reads it
    int32_t typeId_ = 0;
    foundation::Value data_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> maskView_;
    int32_t page_ = 1;
    // The page before a pull-up asked for the next one, until its reply came.
    std::optional<int32_t> pageBeforePullUp_;
    foundation::Value datas_ = foundation::Value::array();
    bool hasNextPage_ = false;
    int32_t searchType_ = 0;
    int32_t searchDate_ = 0;
    int32_t keyWrodsType_ = 0;
    std::shared_ptr<ui::SearchBar> searchInput_;
    std::shared_ptr<shell::RefreshTableHeaderView> refreshHeaderView_;
    bool reloading_ = false;
    std::shared_ptr<shell::PullRefreshTableHeaderView> upHeaderView_;
    bool upreloading_ = false;
    std::shared_ptr<shell::ProgressHUD> hud_;
    int32_t isSearch_ = 0;
    std::shared_ptr<ui::Label> lab_;
    std::shared_ptr<treemenu::TreeMenuView> treeMenuView_;
    std::shared_ptr<ui::Button> treeCover_;
    std::shared_ptr<ui::Button> leftBtnmask_;
    bool isNews_ = false;
    std::string dtitle_;
    foundation::ObserverToken treeMenuObserver_;
};

}  // namespace screens::list
