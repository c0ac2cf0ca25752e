// The list's paging: the pull-down header that reloads page 1, the pull-up footer that loads the
// next page, the scrolling that drives them, and their last-update dates.
#include <foundation/DateFormatter.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include "ListLayout.h"
#include "screens/list/ListViewController.h"

namespace screens::list {
namespace {

// The footer's fixed size. Its frame is placed at the bottom of the table's content in
// placeFooter.
constexpr double kFooterWidth = 320;
constexpr double kFooterHeight = 650;
// The footer listens only once the table has moved past its top.
constexpr double kFooterScrollThreshold = 10;

// Stores now under `key` in `pattern` and returns the date stored before (now when none was).
foundation::Date swapLastUpdated(const char* key, const char* pattern) {
    foundation::UserDefaults& defaults = net::CommUtils::userDefaults();
    const foundation::DateFormatter formatter(pattern);
    const foundation::Date now = foundation::Date::now(net::CommUtils::clock());
    // A missing or unparsable stored string gives nullopt, so the first call returns now. Each
    // call overwrites the stored value, so merely asking for the date moves it forward.
    const std::optional<foundation::Date> before = formatter.parse(defaults.stringForKey(key));
    defaults.set(key, formatter.format(now));
    (void)defaults.synchronize();
    return before.value_or(now);
}

}  // namespace

// The footer is created only once, and only after at least kFooterMinimumRows rows are loaded.
// Later calls just move it down to the new end of the content.
void ListViewController::placeFooter() {
    if (!upHeaderView_ && datas_.size() >= kFooterMinimumRows) {
        upHeaderView_ = std::make_shared<shell::PullRefreshTableHeaderView>(
            ui::Rect{0, table_->contentSize().height, kFooterWidth, kFooterHeight});
        upHeaderView_->setDelegate(self<ListViewController>());
        table_->addSubview(upHeaderView_);
        upHeaderView_->pullrefreshLastUpdatedDate();
    } else if (upHeaderView_) {
        const double content = table_->contentSize().height;
        // When the content is shorter than the screen, the footer sits at the screen's height,
        // keeping it below the visible rows; e.g. content 400 on a 568 screen puts it at y 568.
        const double y = content < screenHeight() ? screenHeight() : content;
        upHeaderView_->setFrame({0, y, kFooterWidth, kFooterHeight});
    }
    // The footer shows only while another page exists, whether it was just created or moved.
    if (upHeaderView_) upHeaderView_->setHidden(!hasNextPage_);
}

void ListViewController::loadPageData() {
    showLoadingHud();
    if (isSearch_)
        net::SearchNetWorkService::sharedSearchNetWorkService().requestMenuResourse(
            &ListViewController::searchFinish, self<ListViewController>(), searchRequestData(1), 1);
    else
        requestColumnPage();
}

void ListViewController::doneLoadingTableViewData() {
    reloading_ = false;
    refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
}

void ListViewController::doneUpLoadingTableViewData() {
    upreloading_ = false;
    if (upHeaderView_) upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
}

// --- pull-down ---

void ListViewController::refreshTableHeaderDidTriggerRefresh(shell::RefreshTableHeaderView&) {
    // A pull-down always starts over at page 1 and forgets any page kept from a pull-up.
    page_ = 1;
    pageBeforePullUp_.reset();
    reloading_ = true;
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    // The load is posted 0.1 s later through a weak pointer, so a controller released in the
    // meantime loads nothing.
    foundation::RunLoop::main().postDelayed(0.1, [weak] {
        if (auto self = weak.lock()) self->loadPageData();
    });
}

bool ListViewController::refreshTableHeaderDataSourceIsLoading(shell::RefreshTableHeaderView&) { return reloading_; }

std::optional<foundation::Date> ListViewController::refreshTableHeaderDataSourceLastUpdated(shell::RefreshTableHeaderView&) {
    // The header keeps its date to the minute under its own key, separate from the footer's key
    // and format.
    return swapLastUpdated("HeaderDataSourceLastUpdated1", "yyyy-MM-dd HH:mm");
}

// --- pull-up ---

void ListViewController::pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView& footer) {
    // With no next page the footer is hidden and told at once that loading finished, so it never
    // stays in its loading state.
    if (!hasNextPage_) {
        footer.setHidden(true);
        footer.pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
        return;
    }
    // The page in effect before the increment is remembered; pull-down and a new search clear it
    // again.
    pageBeforePullUp_ = page_;
    page_ += 1;
    showLoadingHud();
    if (isSearch_)
        net::SearchNetWorkService::sharedSearchNetWorkService().requestMenuResourse(
            &ListViewController::searchFinish, self<ListViewController>(), searchRequestData(page_), page_);
    else
        requestColumnPage();
    // The flag is set only after the request has been sent, and doneUpLoadingTableViewData clears
    // it.
    upreloading_ = true;
}

bool ListViewController::pullrefreshTableHeaderDataSourceIsLoading(shell::PullRefreshTableHeaderView&) {
    return upreloading_;
}

std::optional<foundation::Date> ListViewController::pullrefreshTableHeaderDataSourceLastUpdated(
    shell::PullRefreshTableHeaderView&) {
    // The footer keeps its own date to the second under a key separate from the header's.
    return swapLastUpdated("lajlsdjaakasdkjl", "yyyy-MM-dd HH:mm:ss");
}

// --- scrolling ---

void ListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    // The header gets the scroll only while the table is at or above its top; the footer gets it
    // only past 10 points and once it exists.
    if (y <= 0) refreshHeaderView_->refreshScrollViewDidScroll(scrollView);
    if (y <= kFooterScrollThreshold || !upHeaderView_) return;
    // Without a next page, each scroll tells the footer that loading finished instead of passing
    // the movement on.
    if (hasNextPage_)
        upHeaderView_->pullrefreshScrollViewDidScroll(scrollView);
    else
        upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(scrollView);
}

// Each drag refreshes the header's date text, which goes through swapLastUpdated and so stores a
// new date.
void ListViewController::scrollViewWillBeginDragging(ui::ScrollView&) { refreshHeaderView_->refreshLastUpdatedDate(); }

void ListViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    // The header always sees the end of a drag; the footer gets the same threshold and next-page
    // checks as during scrolling.
    refreshHeaderView_->refreshScrollViewDidEndDragging(scrollView);
    if (scrollView.contentOffset().y <= kFooterScrollThreshold || !upHeaderView_) return;
    if (hasNextPage_)
        upHeaderView_->pullrefreshScrollViewDidEndDragging(scrollView);
    else
        upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(scrollView);
}

}  // namespace screens::list
