// The resource list against the stand-in server: pages of 980 with the footer, praise once per
// device, broken replies, and the screen each row type opens.
#include "ListTestSupport.h"

#include <algorithm>

#include "ui/Label.h"

namespace screens::list {
namespace {

using listtest::ListTest;

// Each helper lays out the table before asking for a cell, so the cell and the frames compared
// below match the rows currently held.
class ListViewControllerTest : public ListTest {
protected:
    // The praise count drawn in a row.
    std::string shownCount(int row) {
        list->table()->layoutIfNeeded();
        ui::TableViewCell* cell = list->table()->cellForRowAtIndexPath({0, row});
        if (!cell) return "<no cell>";
        // The praise area is found by its tag, kPraiseButtonTagBase plus the row index. The count
        // is taken from the first non-empty label at or to the right of that area; for row 0 of
        // column 2 this reads "4".
        const ui::View* praise = cell->contentView().viewWithTag(ListViewController::kPraiseButtonTagBase + row);
        for (const auto& v : cell->contentView().subviews())
            if (auto* label = dynamic_cast<ui::Label*>(v.get());
                label && praise && label->frame().x >= praise->frame().x && !label->text().empty())
                return label->text();
        // Misses are returned as text, "<no cell>" or "<no count>", so a failing EXPECT_EQ prints
        // which lookup failed.
        return "<no count>";
    }
    bool tapPraise(int row) {
        list->table()->layoutIfNeeded();
        ui::TableViewCell* cell = list->table()->cellForRowAtIndexPath({0, row});
        // When the row has no cell or no praise area, as in news rows, this returns false without
        // tapping.
        ui::View* area = cell ? cell->contentView().viewWithTag(ListViewController::kPraiseButtonTagBase + row) : nullptr;
        return area && driver_->tap(*area);
    }
    // Only HUDs still on the list's view are searched, so a text stops matching once its HUD is
    // removed.
    bool hudSays(const std::string& text) const {
        const auto texts = hudTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// Column 2 holds 21 rows and the page size is 20. Page 1 brings 20 rows and a next page. The
// pull-up then brings row 21 with no next page, and the footer switches to its all-shown panel.
TEST_F(ListViewControllerTest, PagesThroughAColumnUntilTheServerSaysThereIsNoNextPage) {
    openColumn(2, 3, "名师讲堂");   // 21 lectures
    ASSERT_TRUE(waitForRows(20));
    // The dictionary must match exactly. pageNo goes as a number while pageSize goes as the string
    // "20", and any extra key fails the check.
    EXPECT_EQ(lastDataOf(980), foundation::Value::dictionary({{"columnid", 2}, {"pageNo", 1}, {"pageSize", "20"}}));
    EXPECT_TRUE(list->hasNextPage());
    EXPECT_FALSE(loadingHudShown());
    ASSERT_NE(list->footer(), nullptr);
    EXPECT_FALSE(footerShowsAllShown());

    // Calling the footer's delegate method acts as the pull-up. The loading HUD is put on the
    // table at once, before the reply arrives.
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    EXPECT_NE(shell::ProgressHUD::HUDForView(*list->table()), nullptr);
    ASSERT_TRUE(waitForRows(21));
    EXPECT_EQ(lastDataOf(980)["pageNo"].intValue(), 2);
    EXPECT_FALSE(list->hasNextPage());
    EXPECT_TRUE(footerShowsAllShown());
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), 21);
    EXPECT_FALSE(loadingHudShown());

    // Nothing is left: a further pull-up only ends the footer's loading.
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    settle();
    // The count is still two because hasNextPage is false, so this pull-up sends no request.
    EXPECT_EQ(callsOf(980).size(), 2u);

    // The pull-down reloads page 1 a tenth of a second later, replacing the rows.
    list->refreshTableHeaderDidTriggerRefresh(*list->header());
    EXPECT_TRUE(list->refreshTableHeaderDataSourceIsLoading(*list->header()));
    // The reload is delayed on the test clock. Advancing 0.1 s is what lets the third 980 call go
    // out.
    advance(0.1);
    ASSERT_TRUE(waitForCalls(980, 3));
    EXPECT_EQ(lastDataOf(980)["pageNo"].intValue(), 1);
    // Page 1 replaces the 21 rows with 20 rather than appending to them.
    EXPECT_EQ(list->datas().size(), 20u);
    EXPECT_FALSE(list->refreshTableHeaderDataSourceIsLoading(*list->header()));
}

// openColumn reassigns list to the newly opened screen. Six rows get no footer, while seven rows
// in a single page get a footer that already shows its all-shown panel.
TEST_F(ListViewControllerTest, TheFooterComesOnlyWithSevenRowsOrMore) {
    openColumn(5, 5, "知识地图");   // 6 maps
    ASSERT_TRUE(waitForRows(6));
    EXPECT_EQ(list->footer(), nullptr);

    openColumn(1, 10, "新闻动态", true);   // 7 news, one page
    ASSERT_TRUE(waitForRows(7));
    ASSERT_NE(list->footer(), nullptr);
    EXPECT_TRUE(footerShowsAllShown());
}

TEST_F(ListViewControllerTest, APraiseCountsOncePerDeviceAndStaysAfterARestart) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    EXPECT_EQ(shownCount(0), "4");

    // The first tap sends call 981 carrying only the resource id. The row's count rises from 4 to
    // 5 and a success HUD appears.
    ASSERT_TRUE(tapPraise(0));
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(lastDataOf(981), foundation::Value::dictionary({{"id", 201}}));
    EXPECT_TRUE(hudSays("点赞成功"));
    EXPECT_EQ(shownCount(0), "5");
    // The once-per-device flag is the value "a" stored under "zanTag" followed by the resource id,
    // here 201.
    EXPECT_EQ(defaults_.stringForKey("zanTag201"), "a");
    advance(1.5);
    EXPECT_FALSE(hudSays("点赞成功"));

    // A second tap finds the flag, sends nothing and shows "已赞" instead.
    ASSERT_TRUE(tapPraise(0));
    settle();
    EXPECT_EQ(callsOf(981).size(), 1u);
    EXPECT_TRUE(hudSays("已赞"));

    // A new start: the flag is in the user defaults.
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    // The reopened list reads the same defaults, so its very first tap already counts as a repeat.
    ASSERT_TRUE(tapPraise(0));
    settle();
    EXPECT_EQ(callsOf(981).size(), 1u);
    EXPECT_TRUE(hudSays("已赞"));
}

// Row 3 is resource 204 with 2 praises, and its 981 reply is held for 300 ms. Meanwhile
// requestfinish swaps in two rows, with 204 now at index 1. The late reply must raise 204 from 16
// to 17 and leave 210 at index 0 at 21.
TEST_F(ListViewControllerTest, APraiseReplyAfterTheRowsChangedCountsForItsOwnResourceOnly) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    server_->setFault("981", {.delayMs = 300});
    ASSERT_TRUE(tapPraise(3));   // resource 204, up 2
    // Before the reply, the rows are replaced by fewer, in another order.
    list->requestfinish(foundation::Value::dictionary(
        {{"status", 0},
         {"nextpage", 0},
         {"resource", foundation::Value::array({foundation::Value::dictionary({{"id", 210}, {"type", 9}, {"up", 21}}),
                                                foundation::Value::dictionary({{"id", 204}, {"type", 3}, {"up", 16}})})}}));
    // The flag being written shows that the delayed reply has been handled.
    ASSERT_TRUE(waitFor([&] { return defaults_.stringForKey("zanTag204") == "a"; }));
    EXPECT_EQ(list->datas()[size_t(0)]["up"].intValue(), 21);
    EXPECT_EQ(list->datas()[size_t(1)]["up"].intValue(), 17);
}

// Each case breaks exactly one 980 reply (times = 1). The pull-up must keep the 20 rows and page
// 1, clear both the table's and the footer's loading states, add one AnimationView alert, and send
// pageNo 2 once.
TEST_F(ListViewControllerTest, ABrokenPageKeepsTheRowsShowsTheAlertAndAsksForTheSamePageAgain) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    struct Case {
        const char* what;
        content_server::Fault fault;
    };
    const Case cases[] = {{"500 page", {.httpStatus = 500, .times = 1}},
                          {"HTML page", {.notJson = true, .times = 1}},
                          {"dropped connection", {.drop = true, .times = 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->setFault("980", c.fault);
        // Alerts and calls are counted against values taken at the start of each case, so anything
        // left from an earlier case does not count.
        const int alerts = failureAlerts();
        const size_t calls = callsOf(980).size();
        list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
        ASSERT_TRUE(waitFor([&] { return failureAlerts() > alerts; }));
        EXPECT_EQ(list->datas().size(), 20u);
        EXPECT_EQ(list->page(), 1);   // the failed page is asked for again, not skipped
        EXPECT_FALSE(loadingHudShown());
        EXPECT_FALSE(list->pullrefreshTableHeaderDataSourceIsLoading(*list->footer()));
        EXPECT_EQ(callsOf(980).size(), calls + 1);
        EXPECT_EQ(lastDataOf(980)["pageNo"].intValue(), 2);
        advance(2);
    }
    // With every fault used up, the same page 2 is requested again and brings the 21st row.
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    ASSERT_TRUE(waitForRows(21));
}

// A reply with status 2 is fed in while the real page-2 call is still pending. The page, the rows
// and the alert count must all stay unchanged.
TEST_F(ListViewControllerTest, ARefusedPageChangesNothingAndShowsNothing) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    list->requestfinish(foundation::Value::dictionary({{"status", 2}, {"message", "栏目不存在"}}));
    EXPECT_EQ(list->page(), 1);
    EXPECT_EQ(list->datas().size(), 20u);
    EXPECT_EQ(failureAlerts(), 0);
    settle();   // the real page 2 arrives after all
}

TEST_F(ListViewControllerTest, NewsRowsHaveNoPraiseAndTheirRightEndOpensThePeople) {
    openColumn(1, 10, "新闻动态", true);
    ASSERT_TRUE(waitForRows(7));
    list->table()->layoutIfNeeded();
    ui::TableViewCell* cell = list->table()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    // The praise tag for row 0 would be the base plus 0, so its absence shows news rows get no
    // praise area.
    EXPECT_EQ(cell->contentView().viewWithTag(ListViewController::kPraiseButtonTagBase), nullptr);
    // The right end of the row: the last touch area added.
    ASSERT_TRUE(driver_->tap(*cell->contentView().subviews().back()));
    driver_->settle();
    ASSERT_NE(opened(), nullptr);
    EXPECT_EQ(opened()->name, shell::screen_names::kXiangGuanPeople);
    // The setup carries the column's typeId 10 and the row's dataId 101, and no other key.
    EXPECT_EQ(opened()->setup, foundation::Value::dictionary({{"typeId", 10}, {"dataId", 101}}));
}

// Each case replaces the rows with one record, selects row 0, and compares the recorder's name and
// setup. The up count arrives as praisecount and resourceUrl arrives as resourseUrl.
TEST_F(ListViewControllerTest, ARowsTypeChoosesTheScreenThatOpensIt) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    struct Case {
        foundation::Value record;
        const char* screen;
        foundation::Value setup;
    };
    // Builds a row record whose title, URL and id come from the id, each with 3 praises.
    const auto resource = [](int id, int type) {
        return foundation::Value::dictionary({{"id", id},
                                              {"type", type},
                                              {"title", "资源" + std::to_string(id)},
                                              {"up", 3},
                                              {"resourceUrl", "http://res/" + std::to_string(id) + ".xml"}});
    };
    const Case cases[] = {
        {resource(1, 9), shell::screen_names::kVideo,
         foundation::Value::dictionary({{"dataId", 1}, {"title", "资源1"}, {"praisecount", 3}, {"resourseUrl", "http://res/1.xml"}})},
        {resource(2, 5), shell::screen_names::kKnowledgeMap,
         foundation::Value::dictionary(
             {{"dataId", 2}, {"resourseUrl", "http://res/2.xml"}, {"praisecount", 3}, {"customerTitle", "资源2"}})},
        {resource(3, 6), shell::screen_names::kNewsDetail,   // the reader gets the list's title
         foundation::Value::dictionary({{"title", "名师讲堂"}, {"dataId", 3}, {"typeId", 6}, {"praisecount", 3},
                                        {"resourseUrl", "http://res/3.xml"}})},
        {resource(4, 0), shell::screen_names::kNewsDetail,
         foundation::Value::dictionary({{"title", "名师讲堂"}, {"dataId", 4}, {"typeId", 0}, {"praisecount", 3},
                                        {"resourseUrl", "http://res/4.xml"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        list->requestfinish(foundation::Value::dictionary(
            {{"status", 0}, {"nextpage", 0}, {"resource", foundation::Value::array({c.record})}}));
        list->didSelectRowAtIndexPath(*list->table(), {0, 0});
        driver_->settle();
        ASSERT_NE(opened(), nullptr);
        EXPECT_EQ(opened()->name, c.screen);
        EXPECT_EQ(opened()->setup, c.setup);
        // Popping without animation puts the list back on top, so the next case pushes from the
        // list.
        navigation_->popViewControllerAnimated(false);
    }

    // A type whose screen this build lacks: the failure notice, nothing pushed.
    router().clear();
    registerScreens(router());
    list->didSelectRowAtIndexPath(*list->table(), {0, 0});
    driver_->settle();
    EXPECT_EQ(navigation_->topViewController(), list.get());
    // The list stays on top and exactly one failure alert appears.
    EXPECT_EQ(failureAlerts(), 1);
}

// The stand-in's courseware column (互动课件, type 1) lists its rows, which open in the reader; a
// column with none would show an empty list without a notice, as only a search says so.
TEST_F(ListViewControllerTest, TheCoursewareColumnListsItsRowsAndOpensThemInTheReader) {
    // Column 8 of type 1 returns 4 rows. Tapping a row's title opens the reader with dataId 801
    // and typeId 1.
    openColumn(8, 1, "互动课件");
    ASSERT_TRUE(waitForRows(4));
    EXPECT_EQ(lastDataOf(980)["columnid"].intValue(), 8);
    ASSERT_TRUE(driver_->tapText("互动课件：汉字的演变"));
    driver_->settle();
    ASSERT_NE(opened(), nullptr);
    EXPECT_EQ(opened()->name, shell::screen_names::kNewsDetail);
    EXPECT_EQ(opened()->setup["dataId"], 801);
    EXPECT_EQ(opened()->setup["typeId"], 1);
}

TEST_F(ListViewControllerTest, OneLoadingOverlayAtATimeWhenACallReplacesAnother) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    // Each 980 reply is held for 300 ms, so the pull-down issued right after the pull-up replaces
    // a call that is still pending.
    server_->setFault("980", {.delayMs = 300});
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    list->refreshTableHeaderDidTriggerRefresh(*list->header());
    advance(0.1);   // the reload cancels the next page's call, which never reports
    ASSERT_TRUE(waitFor([&] { return !list->refreshTableHeaderDataSourceIsLoading(*list->header()); }));
    advance(1);
    // The replaced call never reports, so its overlay must not stay behind once the reload has
    // finished.
    EXPECT_FALSE(loadingHudShown());
}

}  // namespace
}  // namespace screens::list
