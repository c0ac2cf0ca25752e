// The tree panel of a column with sub-columns: opening and closing it, and a pick loading the
// node through 994 or, for "全部", the column through 980.
#include "ListTestSupport.h"

#include "screens/treemenu/TreeMenuView.h"
#include "shell/BackNavigation.h"
#include "ui/Label.h"

namespace screens::list {
namespace {

using listtest::ListTest;

// The "treeMenu3" flag must be set before column 3 opens, because the list reads it to build its
// tree panel.
class TreePanelTest : public ListTest {
protected:
    void SetUp() override {
        defaults_.set("treeMenu3", "1");   // written by the home screen from the column's "cflag"
        openColumn(3, 6, "电子书库");
        ASSERT_TRUE(waitForRows(20));
    }
    ui::View* handle() { return list->view().viewWithTag(ListViewController::kTreeHandleTag); }
    ui::View* cover() { return list->view().viewWithTag(ListViewController::kTreeCoverTag); }
    // Returns the first of the three expected titles found on screen, or "<other>" if none is
    // shown.
    std::string title() {
        for (const std::string text : {"电子书库", "电子书库/科普", "电子书库/全部"})
            if (driver_->findByText(text)) return text;
        return "<other>";
    }
    void openByHandle() {
        ASSERT_TRUE(driver_->tap(*handle()));
        driver_->settle();
    }
    // Picks a row of the panel as its icon area would.
    void pick(const std::string& name) {
        // The row is matched by its base name and passed to didTapIconWithTreeItem together with a
        // fresh cell, which serves only as the call's argument.
        treemenu::TreeMenuView* panel = list->treeMenuView();
        for (const auto& item : panel->treeItems())
            if (item->base() == name) {
                auto cell = std::make_shared<shell::TreeTableViewCell>(ui::TableViewCellStyle::Default, "pick");
                panel->didTapIconWithTreeItem(*cell, item);
                driver_->settle();
                return;
            }
        ADD_FAILURE() << "no row " << name;
    }
};

TEST_F(TreePanelTest, TheFirstReplyShowsThePanelWithTheColumnsTree) {
    ASSERT_NE(list->treeMenuView(), nullptr);
    // The panel is fully visible right after the first reply, with "全部" as its first row.
    EXPECT_EQ(list->treeMenuView()->alpha(), 1);
    std::vector<std::string> rows;
    for (const auto& item : list->treeMenuView()->treeItems()) rows.push_back(item->base());
    EXPECT_EQ(rows, (std::vector<std::string>{"全部", "古典文学", "历史", "科普"}));
    EXPECT_NEAR(lastDataOf(980)["timeStamp"].doubleValue(), 1402000000, 5);   // the column has a tree
}

TEST_F(TreePanelTest, TheHandleOpensThePanelTheCoverClosesItAndTheListIsStillMeanwhile) {
    openByHandle();
    // Opening slides both the table and the handle 220 points right and freezes the table. The
    // cover fills the remaining 100 × 568 strip, so a tap there closes the panel.
    EXPECT_EQ(list->table()->frame().x, 220);
    EXPECT_EQ(handle()->frame().x, 220);
    EXPECT_FALSE(list->table()->isScrollEnabled());
    EXPECT_FALSE(list->table()->isUserInteractionEnabled());
    ASSERT_NE(cover(), nullptr);
    EXPECT_EQ(cover()->frame(), (ui::Rect{220, 0, 100, 568}));

    ASSERT_TRUE(driver_->tap(*cover()));
    driver_->settle();
    EXPECT_EQ(list->table()->frame().x, 0);
    EXPECT_TRUE(list->table()->isScrollEnabled());
    EXPECT_EQ(cover(), nullptr);
}

TEST_F(TreePanelTest, EveryWayOfClosingTakesTheCoverAway) {
    openByHandle();
    // Each of these routes closes the panel and removes the cover: a left swipe, a pick, and a tap
    // on the cover.
    list->leftSwipeAction();
    driver_->settle();
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(list->table()->frame().x, 0);

    openByHandle();
    pick("科普");
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(list->table()->frame().x, 0);
    EXPECT_TRUE(list->table()->isUserInteractionEnabled());

    list->rightSwipeAction();   // a swipe opens without a cover
    driver_->settle();
    EXPECT_EQ(list->table()->frame().x, 220);
    EXPECT_EQ(cover(), nullptr);
}

// The list's back arrow stays free beside the open panel; Escape closes the panel first.
TEST_F(TreePanelTest, EscapeClosesTheOpenPanelBeforeTheList) {
    openByHandle();
    ASSERT_EQ(list->table()->frame().x, 220);
    // The first goBack closes the panel and keeps the list on top. Only the second goBack leaves
    // the list.
    EXPECT_TRUE(shell::goBack(*window_));   // the Escape key
    driver_->settle();
    EXPECT_EQ(list->table()->frame().x, 0);
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(navigation_->topViewController(), list.get());

    EXPECT_TRUE(shell::goBack(*window_));
    driver_->settle();
    EXPECT_NE(navigation_->topViewController(), list.get());
}

TEST_F(TreePanelTest, ANodeLoadsThrough994AndAllTheColumnThrough980) {
    openByHandle();
    pick("科普");
    ASSERT_TRUE(waitForRows(5));
    // A node pick sends 994 with the node's columnId 33 and the column's id 3. The node's name is
    // appended to the title.
    EXPECT_EQ(lastDataOf(994), foundation::Value::dictionary({{"columnId", 33}, {"id", 3}, {"pageNo", 1}, {"pageSize", "20"}}));
    EXPECT_EQ(title(), "电子书库/科普");
    EXPECT_NE(driver_->findByText("《梦溪笔谈》"), nullptr);

    openByHandle();
    pick("全部");
    ASSERT_TRUE(waitForRows(20));
    // "全部" reloads the whole column through a second 980 call, with timeStamp sent again.
    EXPECT_EQ(callsOf(980).size(), 2u);
    const foundation::Value all = lastDataOf(980);
    EXPECT_EQ(all["columnid"].intValue(), 3);
    EXPECT_EQ(all["pageNo"].intValue(), 1);
    EXPECT_TRUE(all["timeStamp"].isNumber());
    EXPECT_EQ(title(), "电子书库/全部");
}

TEST_F(TreePanelTest, AfterAPickTheStripsPageTheColumn) {
    // A pick works even while the panel is closed.
    pick("科普");
    ASSERT_TRUE(waitForRows(5));
    // One page of 5: the pull-up has nothing to ask for; the pull-down reloads the column through 980.
    EXPECT_TRUE(footerShowsAllShown());
    list->pullrefreshTableHeaderDidTriggerRefresh(*list->footer());
    list->refreshTableHeaderDidTriggerRefresh(*list->header());
    advance(0.1);
    ASSERT_TRUE(waitForRows(20));
    // The pull-up sends nothing after a one-page node. The pull-down reloads the whole column,
    // bringing 980's count to two.
    EXPECT_EQ(callsOf(980).size(), 2u);
}

// Without a treeMenu flag for column 2, the list has no panel, no handle and no gesture
// recognizers on its view.
TEST_F(TreePanelTest, AColumnWithoutATreeHasNoPanelHandleOrSwipes) {
    openColumn(2, 3, "名师讲堂");
    ASSERT_TRUE(waitForRows(20));
    EXPECT_EQ(list->treeMenuView(), nullptr);
    EXPECT_EQ(handle(), nullptr);
    EXPECT_TRUE(list->view().gestureRecognizers().empty());
}

}  // namespace
}  // namespace screens::list
