// The list's steps of the headless tour, against the stand-in content server's catalogue.
#include <foundation/GregorianCalendar.h>
#include <net/service/CommUtils.h>

#include <algorithm>
#include <cstdio>

#include "ListLayout.h"
#include "screens/list/ListScreens.h"
#include "screens/list/ListViewController.h"
#include "shell/BackNavigation.h"
#include "shell/PanNavigationController.h"
#include "shell/Tour.h"

namespace screens::list {
namespace {

// Returns the top of the root navigation stack only when it is a list screen. An empty stack or
// any other screen gives null, so every caller checks before use.
ListViewController* shownList(shell::TourGuide& guide) {
    const auto& stack = guide.root().viewControllers();
    return stack.empty() ? nullptr : dynamic_cast<ListViewController*>(stack.back().get());
}

// The list on top once its first page is in.
ListViewController* waitForList(shell::TourGuide& guide, size_t rows) {
    // waitFor polls the lambda, and list is read again on each poll. The pointer returned is the
    // list that was on top when its row count matched. For rows = 20, a list still holding 0 rows
    // keeps the wait going.
    ListViewController* list = nullptr;
    const bool shown = guide.waitFor([&] {
        list = shownList(guide);
        return list && list->datas().size() == rows;
    });
    guide.expect(shown, "a list of " + std::to_string(rows) + " rows");
    // On a timeout the failed expectation is recorded and null comes back, so the step can stop
    // early.
    return shown ? list : nullptr;
}

// An empty result counts as false, so a search that brought back nothing never passes by default.
bool titlesAllContain(const ListViewController& list, const std::string& part) {
    const auto& rows = list.datas().items();
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const foundation::Value& row) {
        return row["title"].stringView().find(part) != std::string_view::npos;
    });
}

void openColumnPages(shell::TourGuide& guide) {
    // Starts from home so the step does not depend on the screen the previous step left.
    guide.returnHome();
    guide.tapText("名师讲堂");   // 21 lectures: a page of 20 and one more
    ListViewController* list = waitForList(guide, 20);
    if (!list) return;
    guide.expectText("第1讲 先秦诸子百家");
    // The footer only shows under a full page, and the next step needs it to pull up.
    guide.expect(list->footer() && !list->footer()->isHidden(), "the pull-up footer under 20 rows");
    guide.expectQuietNetwork();   // the thumbnails
}

void pullUpNextPage(shell::TourGuide& guide) {
    ListViewController* list = shownList(guide);
    // Relies on the lecture list left open by openColumnPages. It returns early when another
    // screen is on top.
    if (!guide.expect(list && list->footer(), "the lecture list with its footer")) return;
    // Scroll to the last row, then drag past the end and let go.
    ui::TableView& table = *list->table();
    // The offset is contentHeight minus viewHeight, floored at 0 so a list shorter than the view
    // gets no negative offset.
    table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height)});
    const double x = screenWidth() / 2;
    // The table already sits at its end, so this 200-point upward drag pulls past it and asks for
    // page 2.
    guide.driver().drag({x, screenHeight() - 60}, {x, screenHeight() - 260}, 0.3, 12);
    guide.expect(guide.waitFor([&] { return list->datas().size() == 21; }), "page 2 brings the 21st lecture");
    guide.expect(!list->hasNextPage() && list->footer()->viewWithTag(shell::PullRefreshTableHeaderView::kMessageTag),
                 "no page after the second: the footer says all is shown");
    // Scrolls to the new end so the added row is on screen.
    table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height)});
}

void praiseTwice(shell::TourGuide& guide) {
    ListViewController* list = shownList(guide);
    if (!guide.expect(list != nullptr, "the lecture list")) return;
    // Scrolling to the top puts the first row's praise area on screen, where it can be tapped.
    list->table()->setContentOffset({0, 0}, true);   // stops the fling of the last step too
    // Praise areas are tagged kPraiseButtonTagBase + row, so the base alone addresses row 0.
    const int tag = ListViewController::kPraiseButtonTagBase;   // the first row's praise area
    if (!guide.tapTag(tag)) return;
    // A first run praises; a later run with the same home folder already has the flag.
    const bool first = guide.waitFor([&] { return guide.driver().findByText("点赞成功") || guide.driver().findByText("已赞"); }) &&
                       guide.driver().findByText("点赞成功");
    std::printf("tour:   praise: %s\n", first ? "点赞成功" : "已赞 (praised on an earlier run)");
    // The first notice must be gone first, so the second tap's 已赞 can't be mistaken for it.
    guide.expect(guide.waitFor([&] { return !guide.driver().findByText("点赞成功") && !guide.driver().findByText("已赞"); }),
                 "the first praise's notice goes");
    // The second tap finds the stored praised flag and only shows 已赞, without a request.
    guide.tapTag(tag);
    guide.expectText("已赞");
}

void searchWithFilters(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapIcon(shell::kSearchIconImage);   // the home screen's search
    guide.expectTag(ListViewController::kSearchBoxTag);
    ListViewController* list = shownList(guide);
    if (!guide.expect(list && list->isSearch(), "the search page")) return;
    guide.tapTag(ListViewController::kFilterButtonTag);
    guide.tapTag(2502);   // type 音频
    guide.tapTag(2602);   // last year
    guide.tapTag(2703);   // field 标题
    // The year comes from the app's clock, not the system time, so it matches the screen's "last
    // year". A clock in 2015 gives 2014.
    const int lastYear = foundation::GregorianCalendar().components(foundation::Date::now(net::CommUtils::clock())).year - 1;
    guide.expect(list->searchType() == 2 && list->searchDate() == lastYear && list->keyWrodsType() == 1,
                 "type 2, last year and the title field chosen");
    guide.expect(guide.driver().type("节气") && guide.driver().pressReturn(), "typing into the search bar");
    // titlesAllContain is false while no rows exist, so this wait also covers the reply's arrival.
    guide.expect(guide.waitFor([&] { return titlesAllContain(*list, "节气"); }), "last year's audio titled 节气");
    guide.expectQuietNetwork();   // the rows' pictures
}

void pickTreeNode(shell::TourGuide& guide, const std::string& node, const std::string& title) {
    ListViewController* list = shownList(guide);
    if (!guide.expect(list && list->treeMenuView(), "a column with a tree panel")) return;
    guide.tapTag(ListViewController::kTreeHandleTag);
    guide.expectText(node);
    // The snapshot is skipped for 全部, so the tree-all step does not take a second one of the
    // panel.
    if (node != "全部") guide.snapshot("tree-panel");
    guide.tapText(node);
    guide.expectText(title);
    guide.expectQuietNetwork();
}

// Opens the column with the tree panel. The tree-all step carries on from the screen this step
// leaves.
void openTreeColumn(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapText("电子书库");   // 20 e-books in a tree of sub-columns
    if (!waitForList(guide, 20)) return;
    pickTreeNode(guide, "科普", "电子书库/科普");
    guide.expectText("《梦溪笔谈》");
}

void pickAllOfTheTree(shell::TourGuide& guide) {
    pickTreeNode(guide, "全部", "电子书库/全部");
    ListViewController* list = shownList(guide);
    // Picking 全部 should bring back the same 20 rows the column opened with.
    guide.expect(list && guide.waitFor([&] { return list->datas().size() == 20; }), "the whole column again");
}

}  // namespace

// Steps 210 and 220 use the list left open by step 200, and step 410 uses the column opened by
// step 400.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("list", 200, openColumnPages);
    tour.addStep("list-next-page", 210, pullUpNextPage);
    tour.addStep("list-praise", 220, praiseTwice);
    tour.addStep("search", 300, searchWithFilters);
    tour.addStep("tree-node", 400, openTreeColumn);
    tour.addStep("tree-all", 410, pickAllOfTheTree);
}

}  // namespace screens::list
