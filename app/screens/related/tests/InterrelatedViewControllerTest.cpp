#include <gtest/gtest.h>

#include <cstdlib>

#include <screens/related/InterrelatedViewController.h>
#include <screens/related/RelatedRegistration.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>
#include <shell/widgets/DetailTextView.h>
#include <shell/widgets/PagedTable.h>

#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace screens::related {
namespace {

// Snapshots go to UI_SNAPSHOT_DIR when that variable is set, and to gtest's temporary directory
// otherwise.
std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

// The stand-in's resource types, as the home screen keeps them.
foundation::Value standInTypes() {
    // Seven columns, so column index and type id differ from "音频" onward (column 2 is type 3).
    // These are the same seven types the tour stores.
    foundation::Value columns = foundation::Value::array();
    for (const auto& [id, name] : {std::pair{1, "多媒体电子书"}, {2, "音频"}, {3, "视频"}, {5, "知识地图"},
                                   {6, "电子书"}, {7, "文章"}, {9, "交互式课件"}})
        columns.append(foundation::Value::dictionary({{"id", id}, {"name", name}}));
    return columns;
}

// Resource 203 names 22 relations: a knowledge map, lectures (types 9 and 3), more maps, books,
// articles, audio and a picture album, in that order.
constexpr int kLectureWithRelations = 203;

// Every factory is registered again in each test's constructor, and the destructor clears the
// shared router, so no recorder outlives its test.
class RelatedTest : public shell::testsupport::ScreenTest {
protected:
    RelatedTest() {
        shell::addImageResources();
        registerScreens(shell::ScreenRouter::shared());
        // The screens a row opens: recorded, not built.
        for (const char* name : {shell::screen_names::kVideo, shell::screen_names::kKnowledgeMap,
                                 shell::screen_names::kNewsDetail, shell::screen_names::kList})
            shell::ScreenRouter::shared().registerScreen(name, [this, name](const shell::ScreenSetup& setup) {
                // Records the name and setup of each screen a row or button opens. The plain
                // screen returned keeps the push and pop working.
                opened_.push_back({name, setup});
                return std::make_shared<shell::BaseViewController>();
            });
        show(std::make_shared<shell::BaseViewController>());
    }
    ~RelatedTest() override { shell::ScreenRouter::shared().clear(); }

    std::shared_ptr<InterrelatedViewController> open(int dataId, bool withFilterColumns = true) {
        // Passing false leaves "ScrollName" unset, which is how the no-columns case is reached.
        if (withFilterColumns) defaults_.set("ScrollName", standInTypes());
        auto screen = std::dynamic_pointer_cast<InterrelatedViewController>(shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kInterrelated, foundation::Value::dictionary({{"title", "t"}, {"dataId", dataId}})));
        navigation_->pushViewController(screen, false);
        driver_->settle();
        return screen;
    }
    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
    ui::Button& indicator(int tag) {
        // Looks the tag up from the window's root view controller, so the indicator found belongs
        // to whatever screen that tree holds.
        return dynamic_cast<ui::Button&>(*window_->rootViewController()->view().viewWithTag(tag));
    }

    // Scrolls to the last row and drags the table up past it, as a finger would.
    void pullUp(InterrelatedViewController& screen) {
        ui::TableView& table = *screen.table();
        // Scrolls to the bottom first, so the 200-point upward drag starts with the footer in
        // play.
        table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height)});
        const ui::Rect frame = table.frame();
        driver_->drag({160, frame.maxY() - 40}, {160, frame.maxY() - 240}, 0.3, 12);
    }
    // The filter row is wider than the screen: a finger drags its far columns in.
    void dragFilterRowLeft() {
        // The drag runs 40 points below y = 64, inside the filter bar, and moves its columns 260
        // points to the left.
        driver_->drag({300, 64 + 40}, {40, 64 + 40}, 0.3, 12);
        driver_->settle();
    }
    void pullDown(InterrelatedViewController& screen) {
        // Starts from the top, so a 200-point downward drag can pull the header down.
        screen.table()->setContentOffset({0, 0});
        const ui::Rect frame = screen.table()->frame();
        driver_->drag({160, frame.y + 20}, {160, frame.y + 220}, 0.3, 12);
    }

    struct Opened {
        std::string name;
        foundation::Value setup;
    };
    std::vector<Opened> opened_;
};

// The first page is asked for with text page numbers, and the second with an integer.
TEST_F(RelatedTest, ListsTwentyRelationsThenTheLastTwoOnAPullUp) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    EXPECT_EQ(lastDataOf(983), foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}}));
    EXPECT_TRUE(shows("相关资源(22)"));
    EXPECT_EQ(screen->datasM().size(), 20u);
    ASSERT_TRUE(screen->hasNextPage());
    ASSERT_NE(screen->pullUpFooter(), nullptr);
    // The footer's message view is absent while more pages remain, and appears once all 22 rows
    // are held.
    EXPECT_EQ(screen->pullUpFooter()->viewWithTag(shell::PullRefreshTableHeaderView::kMessageTag), nullptr);
    EXPECT_FALSE(shows("抱歉，暂时没有数据！"));
    // Both clocks are settled before the snapshot, so no animation is caught halfway.
    settle();
    driver_->settle();
    ASSERT_TRUE(driver_->snapshot(snapshotPath("related-resources.png")));

    pullUp(*screen);
    ASSERT_TRUE(waitForCalls(983, 2));
    EXPECT_EQ(lastDataOf(983), foundation::Value::dictionary({{"pageNo", 2}, {"pageSize", "20"}, {"id", 203}}));
    EXPECT_EQ(screen->datasM().size(), 22u);
    EXPECT_EQ(screen->datasM()[size_t(21)]["title"].string(), "长城图集");
    EXPECT_FALSE(screen->hasNextPage());
    // Hidden: the footer says all is shown.
    EXPECT_NE(screen->pullUpFooter()->viewWithTag(shell::PullRefreshTableHeaderView::kMessageTag), nullptr);

    // No page is left: a pull-up sends nothing.
    pullUp(*screen);
    // The third pull is refused by the footer, so the call count stays at two.
    settle();
    EXPECT_EQ(callsOf(983).size(), 2u);
}

TEST_F(RelatedTest, RowsShowNumberTitleRelevanceTypeAndAuthor) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    // Each case lists the row's texts in the order cellForRowAtIndexPath adds them.
    struct Case {
        int row;
        const char* title;
        const char* type;
        const char* author;
        const char* rate;
    };
    // Row 0 has no author and row 5 an empty one, so both fall back to "资源中心". Row 13's "资源中心编" is
    // a real author, and row 1 shows type 9 as "图片".
    const Case cases[] = {
        {0, "丝绸之路", "类型:知识地图", "作者:资源中心", "0.98"},
        {1, "第10讲 郑和下西洋", "类型:图片", "作者:陈思远", "0.96"},   // type 9 is named like any other
        {5, "第5讲 隋唐盛世", "类型:视频", "作者:资源中心", "0.88"},    // an empty author
        {13, "《徐霞客游记》", "类型:多媒体电子书", "作者:资源中心编", "0.72"},
        {19, "京杭大运河", "类型:文章", "作者:陈思远", "0.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The row is scrolled into place and laid out, so the table has a cell to return for it.
        screen->table()->scrollToRowAtIndexPath(ui::IndexPath::forRow(c.row, 0), ui::TableViewScrollPosition::Top, false);
        screen->table()->layoutIfNeeded();
        auto* cell = screen->table()->cellForRowAtIndexPath(ui::IndexPath::forRow(c.row, 0));
        ASSERT_NE(cell, nullptr);
        std::vector<std::string> texts;
        const shell::DetailTextView* relevance = nullptr;
        // Only labels are collected. The separator is a plain view, so five texts come from six
        // subviews.
        for (const auto& piece : cell->contentView().subviews()) {
            const auto* label = dynamic_cast<const ui::Label*>(piece.get());
            if (!label) continue;
            texts.push_back(label->text());
            if (label->text().starts_with("相关度:")) relevance = dynamic_cast<const shell::DetailTextView*>(label);
        }
        const std::vector<std::string> want = {std::to_string(c.row + 1) + ".", c.title, std::string("相关度:") + c.rate,
                                               c.type, c.author};
        EXPECT_EQ(texts, want);
        ASSERT_NE(relevance, nullptr);
        // The rate itself is drawn in red.
        bool redRate = false;
        // Looks for the run covering the rate's text and requires it to be red.
        for (const auto& run : relevance->resultAttributedString().runs())
            if (relevance->text().substr(run.location, run.length) == c.rate) redRate = run.color == ui::Color::redColor();
        EXPECT_TRUE(redRate);
    }
    // Reused cells carry no pieces of the rows they showed before.
    screen->table()->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 0), ui::TableViewScrollPosition::Top, false);
    screen->table()->layoutIfNeeded();
    // Six subviews after reuse: number, title, relevance, type, author and separator, with nothing
    // left over from the rows seen before.
    EXPECT_EQ(screen->table()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0))->contentView().subviews().size(), 6u);
}

TEST_F(RelatedTest, ATypeFilterGoesAlongUntilAllIsChosenAgain) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    // The overlay appears right after the tap, before the reply arrives.
    ASSERT_TRUE(driver_->tapText("视频"));   // column 2, type 3
    EXPECT_TRUE(shows("加载中"));
    ASSERT_TRUE(waitForCalls(983, 2));
    EXPECT_EQ(lastDataOf(983),
              foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}, {"type", 3}}));
    EXPECT_TRUE(shows("相关资源(8)"));
    EXPECT_EQ(screen->datasM().size(), 8u);
    // Half a second lets the overlay fade and the filter row finish its 50-point glide.
    advance(0.5);   // the overlay fades, the filter row glides
    EXPECT_FALSE(shows("加载中"));
    EXPECT_TRUE(indicator(InterrelatedViewController::kAllIndicatorTag).isSelected());   // "全部" unticked
    EXPECT_TRUE(indicator(InterrelatedViewController::kFirstColumnIndicatorTag + 2).isSelected());
    auto* scroller = dynamic_cast<ui::ScrollView*>(driver_->findByTag(InterrelatedViewController::kFilterScrollerTag));
    ASSERT_NE(scroller, nullptr);
    // One step from move_ 0 to column 2. The content is 80 × 8 wide: seven columns plus "全部", each
    // a quarter of a 320-point screen.
    EXPECT_EQ(scroller->contentOffset().x, 50);
    EXPECT_EQ(scroller->contentSize().width, 80 * 8);

    // Back to a column on the left: the row scrolls back by one step.
    ASSERT_TRUE(driver_->tapText("音频"));
    ASSERT_TRUE(waitForCalls(983, 3));
    advance(0.5);
    EXPECT_EQ(scroller->contentOffset().x, 0);
    EXPECT_EQ(lastDataOf(983)["type"], foundation::Value(2));
    EXPECT_FALSE(indicator(InterrelatedViewController::kFirstColumnIndicatorTag + 2).isSelected());

    // A pull-down keeps the filter.
    pullDown(*screen);
    // Covers the tenth-of-a-second delay before the refresh request is sent.
    advance(0.2);
    ASSERT_TRUE(waitForCalls(983, 4));
    EXPECT_EQ(lastDataOf(983),
              foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}, {"type", 2}}));
    // The pull-down header's time was stored under the header's key.
    EXPECT_FALSE(defaults_.stringForKey("weweweweasda").empty());

    // "全部" drops the type and the rows come again from page 1.
    ASSERT_TRUE(driver_->tapTag(InterrelatedViewController::kAllIndicatorTag));
    ASSERT_TRUE(waitForCalls(983, 5));
    EXPECT_EQ(lastDataOf(983), foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}, {"id", 203}}));
    EXPECT_EQ(screen->resourseType(), 0);
    // Deselected, so the indicator shows its ticked image.
    EXPECT_FALSE(indicator(InterrelatedViewController::kAllIndicatorTag).isSelected());
    EXPECT_EQ(screen->datasM().size(), 20u);
    EXPECT_TRUE(shows("相关资源(22)"));
}

TEST_F(RelatedTest, APullUpUnderAFilterAsksForTheNextPageOfThatType) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    // "文章" is only reachable once the filter row has been dragged left.
    dragFilterRowLeft();
    ASSERT_TRUE(driver_->tapText("文章"));
    ASSERT_TRUE(waitForCalls(983, 2));
    // The stand-in has fewer than a page of articles here: a reply that promises more.
    foundation::Value rows = foundation::Value::array();
    for (int i = 0; i < 20; ++i)
        rows.append(foundation::Value::dictionary({{"title", "文章" + std::to_string(i)}, {"type", 7}}));
    screen->requestfinish(foundation::Value::dictionary({{"status", 0}, {"count", 40}, {"nextpage", 1}, {"resource", rows}}));
    ASSERT_TRUE(screen->hasNextPage());
    pullUp(*screen);
    ASSERT_TRUE(waitForCalls(983, 3));
    // The pull-up sends page 2 as an integer and keeps type 7.
    EXPECT_EQ(lastDataOf(983),
              foundation::Value::dictionary({{"pageNo", 2}, {"pageSize", "20"}, {"id", 203}, {"type", 7}}));
    // The empty second page appends nothing and reports no next page.
    EXPECT_EQ(screen->datasM().size(), 20u);   // the stand-in's second page of three articles is empty
    EXPECT_FALSE(screen->hasNextPage());
}

TEST_F(RelatedTest, FewRowsMakeNoFooterAndNoRowsShowTheNoDataLabel) {
    // Without "ScrollName" only "全部" stands in the filter row, a quarter screen wide.
    auto maps = open(501, false);   // the other five knowledge maps
    // Resource 501 returns five rows, which is below the footer threshold.
    ASSERT_TRUE(waitForCalls(983, 1));
    EXPECT_TRUE(shows("相关资源(5)"));
    EXPECT_EQ(maps->pullUpFooter(), nullptr);
    auto* scroller = dynamic_cast<ui::ScrollView*>(driver_->findByTag(InterrelatedViewController::kFilterScrollerTag));
    ASSERT_NE(scroller, nullptr);
    // Only the "全部" quarter, 80 points wide.
    EXPECT_EQ(scroller->contentSize().width, 80);
    EXPECT_EQ(driver_->findByTag(InterrelatedViewController::kFirstColumnIndicatorTag), nullptr);

    // This time the columns are stored, so the filter row has all seven.
    auto lecture = open(201);   // the other lectures: no knowledge map among them
    ASSERT_TRUE(waitForCalls(983, 2));
    dragFilterRowLeft();
    ASSERT_TRUE(driver_->tapText("知识地图"));
    ASSERT_TRUE(waitForCalls(983, 3));
    EXPECT_TRUE(shows("相关资源(0)"));
    EXPECT_EQ(lecture->datasM().size(), 0u);
    auto* empty = driver_->findByTag(shell::kNoDataLabelTag);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dynamic_cast<ui::Label*>(empty)->text(), "抱歉，暂时没有数据！");
    // The label is centred vertically on a 568-point-high screen: (568 − 25) / 2.
    EXPECT_EQ(empty->frame().y, (568 - 25) / 2.0);

    // A refused reply keeps the title and shows the label once.
    auto unknown = open(999999);
    ASSERT_TRUE(waitForCalls(983, 4));
    EXPECT_TRUE(shows("相关资源"));
    // The first visible no-data label is the one on this screen, so no duplicate sits above it.
    EXPECT_EQ(driver_->findByTag(shell::kNoDataLabelTag), unknown->view().viewWithTag(shell::kNoDataLabelTag));
}

TEST_F(RelatedTest, RowsOpenVideoKnowledgeMapOrReaderByType) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    struct Case {
        int row;
        const char* screenName;
        foundation::Value setup;
    };
    const std::string base = server_->baseUrl();
    // Rows 0, 1, 2 and 17 hold types 5, 9, 3 and 7, so they go to the knowledge map, the video
    // screen twice, and the reader.
    const Case cases[] = {
        {0, shell::screen_names::kKnowledgeMap,
         foundation::Value::dictionary(
             {{"dataId", 504}, {"resourseUrl", base + "res/km/4/index.xml"}, {"praisecount", 9}, {"customerTitle", "丝绸之路"}})},
        {1, shell::screen_names::kVideo,
         foundation::Value::dictionary({{"dataId", 210},
                                        {"title", "第10讲 郑和下西洋"},
                                        {"praisecount", 21},
                                        {"resourseUrl", base + "res/video/1/index.xml"}})},
        {2, shell::screen_names::kVideo,
         foundation::Value::dictionary({{"dataId", 201},
                                        {"title", "第1讲 先秦诸子百家"},
                                        {"praisecount", 4},
                                        {"resourseUrl", base + "res/video/1/index.xml"}})},
        {17, shell::screen_names::kNewsDetail,
         foundation::Value::dictionary({{"title", "相关资源"},
                                        {"dataId", 601},
                                        {"typeId", 7},
                                        {"praisecount", 21},
                                        {"resourseUrl", base + "res/news/1/index.xml"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        opened_.clear();
        // Calls the delegate method directly, so the rows need not be on screen.
        screen->didSelectRowAtIndexPath(*screen->table(), ui::IndexPath::forRow(c.row, 0));
        driver_->settle();
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].name, c.screenName);
        EXPECT_EQ(opened_[0].setup, c.setup);
        // Each recorded screen is popped, so the next case starts from the related list again.
        navigation_->popViewControllerAnimated(false);
        driver_->settle();
    }
    // The search icon opens the list as the search page.
    opened_.clear();
    // Taps the search icon by its tag.
    ASSERT_TRUE(driver_->tapTag(InterrelatedViewController::kSearchTag));
    driver_->settle();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].name, shell::screen_names::kList);
    EXPECT_EQ(opened_[0].setup["customerTitle"].string(), "搜索");
    // isSearch is sent as 1 and read back as true.
    EXPECT_TRUE(opened_[0].setup["isSearch"].boolValue());
}

TEST_F(RelatedTest, AFailedPageKeepsTheRowsAndIsAskedForAgain) {
    auto screen = open(kLectureWithRelations);
    ASSERT_TRUE(waitForCalls(983, 1));
    // Drops the next 983 call once. The dropped call is still counted, which makes the retry the
    // third call.
    server_->setFault("983", {.drop = true, .times = 1});
    pullUp(*screen);
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    // Twenty rows stay and no page is added, while page_ goes back to 1.
    EXPECT_EQ(screen->datasM().size(), 20u);
    // Gives the failure notice time to go away before the next pull.
    advance(1.5);   // the notice goes

    // Loading ended with the failure, so the footer takes the next pull.
    pullUp(*screen);
    ASSERT_TRUE(waitForCalls(983, 3));
    // The retry asks for page 2 again, because requestFail lowered the page number.
    EXPECT_EQ(lastDataOf(983)["pageNo"], foundation::Value(2));
    EXPECT_EQ(screen->datasM().size(), 22u);
}

}  // namespace
}  // namespace screens::related
