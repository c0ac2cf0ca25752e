// Search mode: the box and its filter panel, the choices it keeps across folding, and the keys
// each search, reload and next page sends with call 984.
#include "ListTestSupport.h"

#include "ui/Button.h"
#include "ui/ScrollView.h"

namespace screens::list {
namespace {

using listtest::ListTest;

// The strip makes one option per entry, so seven entries give 90 × 7 points. The type sent is the
// entry's id, not its position: the fifth entry sends 6.
const foundation::Value kStandInTypes = foundation::Value::array({
    foundation::Value::dictionary({{"id", 1}, {"name", "多媒体电子书"}}),
    foundation::Value::dictionary({{"id", 2}, {"name", "音频"}}),
    foundation::Value::dictionary({{"id", 3}, {"name", "视频"}}),
    foundation::Value::dictionary({{"id", 5}, {"name", "知识地图"}}),
    foundation::Value::dictionary({{"id", 6}, {"name", "电子书"}}),
    foundation::Value::dictionary({{"id", 7}, {"name", "文章"}}),
    foundation::Value::dictionary({{"id", 9}, {"name", "交互式课件"}}),
});

class SearchPanelTest : public ListTest {
protected:
    // The types must be in the defaults before openSearch builds the panel. Opening in search mode
    // sends the first 984 call by itself.
    void SetUp() override {
        // The home screen keeps the resource types; the virtual clock reads 2014.
        defaults_.set("ScrollName", kStandInTypes);
        openSearch();
        ASSERT_TRUE(waitForCalls(984, 1));
    }
    // Dereferences the view tagged kSearchBoxTag, so it works only on a list opened in search
    // mode.
    ui::View& box() { return *list->view().viewWithTag(ListViewController::kSearchBoxTag); }
    void toggleFilters() {
        ASSERT_TRUE(driver_->tapTag(ListViewController::kFilterButtonTag));
        driver_->settle();
    }
    bool tapArea(int tag) { return driver_->tapTag(tag); }
    // Only direct children are searched, by default those of the box. This is needed because the
    // year ticks and the strip's ticks share numbers, and a deep search would find the wrong one.
    bool ticked(int tag, const ui::View* within = nullptr) {
        const ui::View& parent = within ? *within : box();
        for (const auto& child : parent.subviews())
            if (child->tag() == tag) return static_cast<ui::Button&>(*child).isSelected();
        ADD_FAILURE() << "no tick " << tag;
        return false;
    }
    // The type strip is the scroll view tagged 2003 inside the box.
    ui::View* strip() { return box().viewWithTag(2003); }
    void searchFor(const std::string& text) {
        list->searchInput()->setText(text);
        // Calling the delegate method after setting the text acts as pressing the keyboard's
        // search key.
        list->searchBarSearchButtonClicked(*list->searchInput());
    }
};

TEST_F(SearchPanelTest, OpensWithTheFirstPageOfEverythingAndTheKeyboardUp) {
    // The opening call sends pageNo as the string "1", while every later search spells the key
    // pageNO.
    EXPECT_EQ(lastDataOf(984), foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}}));
    EXPECT_EQ(navigation_->topViewController(), list.get());
    EXPECT_TRUE(list->searchInput()->isFirstResponder());
    EXPECT_EQ(list->view().viewWithTag(ListViewController::kSearchButtonTag), nullptr);
    // While folded, the box is 50 points tall and the table starts below it, at 64 + 50.
    EXPECT_EQ(box().frame().height, 50);
    EXPECT_EQ(list->table()->frame().y, 64 + 50);
}

TEST_F(SearchPanelTest, AllThreeRowsAtAllSendOnlyThePageAndTheKeyword) {
    searchFor("唐");
    ASSERT_TRUE(waitForCalls(984, 2));
    // Comparing raw JSON pins the key order as well as the keys. With every row at "全部", only the
    // paging keys and the keyword are sent.
    EXPECT_EQ(callsOf(984).back().json, R"({"pageNO":"1","pageSize":"20","keyword":"唐"})");
}

TEST_F(SearchPanelTest, TypeYearAndFieldChoicesGoIntoTheSearchUnderTheirKeys) {
    toggleFilters();
    // Unfolding grows the box from 50 to 150 points.
    EXPECT_EQ(box().frame().height, 150);
    ASSERT_TRUE(tapArea(2502));   // 音频
    ASSERT_TRUE(tapArea(2602));   // the year before this one
    ASSERT_TRUE(tapArea(2703));   // 标题
    searchFor("节气");
    ASSERT_TRUE(waitForCalls(984, 2));
    // The year option 2602 is sent as the number examineYear, and the type option 2502 is sent as
    // the type id 2. The field option 2703 puts the text under "title".
    EXPECT_EQ(callsOf(984).back().json,
              R"({"pageNO":"1","pageSize":"20","examineYear":2013,"type":2,"title":"节气"})");

    ASSERT_TRUE(tapArea(2704));   // 作者
    searchFor("林晓华");
    ASSERT_TRUE(waitForCalls(984, 3));
    EXPECT_EQ(lastDataOf(984)["author"].string(), "林晓华");
    // Choosing 2704 moves the text to "author", and "title" is no longer sent.
    EXPECT_TRUE(lastDataOf(984)["title"].isNull());
}

TEST_F(SearchPanelTest, ChoicesSurviveFoldingAndChoosingAllAgainDropsTheirKeys) {
    toggleFilters();
    ASSERT_TRUE(tapArea(2602));
    EXPECT_EQ(list->searchDate(), 2013);
    // Picking a year ticks 2009 and also leaves 2001 ticked, which draws "全部" as unchosen.
    EXPECT_TRUE(ticked(2009));
    EXPECT_TRUE(ticked(2001));   // "全部" shows unchosen

    toggleFilters();
    EXPECT_EQ(box().frame().height, 50);
    // Folding removes the ticks. Unfolding redraws them from the kept choice, so 2009 is ticked
    // again.
    EXPECT_EQ(box().viewWithTag(2009), nullptr);
    toggleFilters();
    EXPECT_TRUE(ticked(2009));
    EXPECT_FALSE(ticked(2008));
    EXPECT_TRUE(ticked(2001));

    ASSERT_TRUE(tapArea(2613));   // 全部
    // The year's "全部" option, 2613, resets searchDate to 0, so no examineYear key is sent.
    EXPECT_EQ(list->searchDate(), 0);
    EXPECT_FALSE(ticked(2001));
    EXPECT_FALSE(ticked(2009));
    searchFor("");
    ASSERT_TRUE(waitForCalls(984, 2));
    EXPECT_TRUE(lastDataOf(984)["examineYear"].isNull());
    EXPECT_EQ(lastDataOf(984)["keyword"].string(), "");   // an empty text is sent as it is
}

TEST_F(SearchPanelTest, YearTicksAndTypeTicksDoNotTouchEachOther) {
    // With seven types the strip's ticks reuse the numbers of the year ticks (2008 to 2010).
    toggleFilters();
    // Scrolling the strip by three options' width, 3 × 90 = 270, before tapping its fifth option.
    static_cast<ui::ScrollView*>(strip())->setContentOffset({270, 0});
    ASSERT_TRUE(tapArea(2505));   // the fifth type: its tick is numbered 2008
    ASSERT_TRUE(tapArea(2603));   // two years back: tick 2010
    EXPECT_EQ(list->searchType(), 6);
    EXPECT_EQ(list->searchDate(), 2012);
    // Looking inside strip() or inside box() is what tells the two ticks numbered 2008, and the
    // two numbered 2010, apart.
    EXPECT_TRUE(ticked(2008, strip()));
    EXPECT_FALSE(ticked(2010, strip()));
    EXPECT_TRUE(ticked(2010));
    EXPECT_FALSE(ticked(2008));

    ASSERT_TRUE(tapArea(2511));   // all types
    // Choosing all types clears only the type; the year tick stays.
    EXPECT_EQ(list->searchType(), 0);
    EXPECT_FALSE(ticked(2008, strip()));
    EXPECT_TRUE(ticked(2010));   // the year stays
}

TEST_F(SearchPanelTest, TheTypeStripScrollsWhenItsOptionsAreWiderThanTheRoom) {
    toggleFilters();
    auto* types = dynamic_cast<ui::ScrollView*>(strip());
    ASSERT_NE(types, nullptr);
    // Seven options of 90 points make 630, which is wider than the strip's bounds.
    EXPECT_EQ(types->contentSize().width, 90 * 7);
    EXPECT_GT(types->contentSize().width, types->bounds().width);
    // The interactive courseware option sits 20 points further left.
    EXPECT_EQ(types->viewWithTag(2004 + 6)->frame().x, 90 * 6 - 20);
}

TEST_F(SearchPanelTest, ReloadAndNextPageRepeatTheSearchAndAnEmptyResultSaysSo) {
    toggleFilters();
    ASSERT_TRUE(tapArea(2503));   // 视频
    searchFor("");
    ASSERT_TRUE(waitForCalls(984, 2));
    // The 18 rows of type 3 fill less than a page, and the empty-data label is absent.
    ASSERT_TRUE(waitFor([&] { return list->datas().size() == 18; }));   // 18 lectures of type 3
    EXPECT_EQ(list->view().viewWithTag(ListViewController::kNoDataLabelTag), nullptr);

    list->refreshTableHeaderDidTriggerRefresh(*list->header());
    advance(0.1);
    ASSERT_TRUE(waitForCalls(984, 3));
    // The reload repeats the kept type and the empty keyword with pageNO "1".
    EXPECT_EQ(lastDataOf(984), foundation::Value::dictionary({{"pageNO", "1"}, {"pageSize", "20"}, {"type", 3}, {"keyword", ""}}));

    searchFor("不存在的资源");
    ASSERT_TRUE(waitForCalls(984, 4));
    // A search with no match shows the empty-data label. The next search that returns rows removes
    // it again.
    ASSERT_TRUE(waitFor([&] { return list->view().viewWithTag(ListViewController::kNoDataLabelTag) != nullptr; }));
    EXPECT_NE(driver_->findByText("抱歉，暂时没有数据！"), nullptr);
    searchFor("");
    ASSERT_TRUE(waitFor([&] { return list->view().viewWithTag(ListViewController::kNoDataLabelTag) == nullptr; }));

    // The next page goes as a number.
    ASSERT_TRUE(tapArea(2511));
    searchFor("");
    ASSERT_TRUE(waitFor([&] { return list->datas().size() == 20 && list->hasNextPage(); }));
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    ASSERT_TRUE(waitFor([&] { return list->datas().size() > 20; }));
    // Page 2 goes as the number 2, while the first page went as the string "1".
    EXPECT_EQ(lastDataOf(984)["pageNO"], foundation::Value(2));
}

}  // namespace
}  // namespace screens::list
