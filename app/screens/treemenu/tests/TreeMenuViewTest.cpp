// The tree panel: nesting a flat node list, folding and unfolding rows, and the pick it posts.
#include "screens/treemenu/TreeMenuView.h"

#include <foundation/NotificationCenter.h>
#include <gtest/gtest.h>

#include <optional>

#include "shell/BaseViewController.h"
#include "shell/ImageResources.h"
#include "shell/testsupport/ScreenTest.h"

namespace screens::treemenu {
namespace {

foundation::Value node(int id, int pid, const char* name) {
    return foundation::Value::dictionary({{"id", id}, {"pid", pid}, {"name", name}});
}

class TreeMenuViewTest : public shell::testsupport::ScreenTest {
protected:
    TreeMenuViewTest() {
        shell::addImageResources();
        show(std::make_shared<shell::BaseViewController>());
        panel = TreeMenuView::make({0, 64, 220, 504});
        navigation_->topViewController()->view().addSubview(panel);
        picks = foundation::NotificationCenter::defaultCenter().addObserver(
            kTreeMenuClickNotification, nullptr, [this](const foundation::Notification& n) { picked.push_back(n.userInfo); });
    }

    // The shown rows as "name@level".
    std::vector<std::string> rows() const {
        std::vector<std::string> shown;
        for (const auto& item : panel->treeItems()) shown.push_back(item->base() + "@" + std::to_string(item->submersionLevel()));
        return shown;
    }
    // The fold arrow's size in a row's cell: 12.5 × 7.5 pointing down when unfolded, 7.5 × 12.5
    // pointing right when folded; none for a row without children.
    std::optional<ui::Size> arrowSize(int row) {
        panel->treeTableView().layoutIfNeeded();
        ui::TableViewCell* cell = panel->treeTableView().cellForRowAtIndexPath({0, row});
        if (!cell) return std::nullopt;
        ui::View* arrow = cell->contentView().viewWithTag(TreeMenuView::kFoldArrowTag);
        if (!arrow) return std::nullopt;
        return arrow->frame().size();
    }
    void tapRow(int row) { panel->didSelectRowAtIndexPath(panel->treeTableView(), {0, row}); }
    void tapIcon(int row) {
        panel->treeTableView().layoutIfNeeded();
        auto* cell = dynamic_cast<shell::TreeTableViewCell*>(panel->treeTableView().cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr);
        cell->iconButtonAction();
    }

    std::shared_ptr<TreeMenuView> panel;
    std::vector<foundation::Value> picked;
    foundation::ObserverToken picks;
};

TEST_F(TreeMenuViewTest, RowsUnfoldLevelByLevelAndFoldWithEveryShownDescendant) {
    panel->setMenuDatas(foundation::Value::array({node(1, 0, "A"), node(2, 1, "B"), node(3, 2, "C")}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0"}));
    EXPECT_EQ(arrowSize(0), std::nullopt);
    EXPECT_EQ(arrowSize(1), (ui::Size{7.5, 12.5}));

    tapRow(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0", "B@1"}));
    EXPECT_EQ(defaults_.stringForKey("aaa1"), "1");
    EXPECT_EQ(arrowSize(1), (ui::Size{12.5, 7.5}));
    tapRow(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0", "B@1", "C@2"}));
    EXPECT_EQ(panel->treeTableView().numberOfRowsInSection(0), 4);

    tapRow(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0"}));
    EXPECT_EQ(panel->treeTableView().numberOfRowsInSection(0), 2);
    EXPECT_TRUE(defaults_.objectForKey("aaa1").isNull());
    EXPECT_EQ(arrowSize(1), (ui::Size{7.5, 12.5}));

    // A new list folds everything again.
    tapRow(1);
    panel->setMenuDatas(foundation::Value::array({node(1, 0, "A"), node(2, 1, "B")}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0"}));
    EXPECT_TRUE(defaults_.objectForKey("aaa1").isNull());
}

TEST_F(TreeMenuViewTest, FoldingRemovesDescendantsBeyondTheVisibleRowsToo) {
    // A with twelve children; the last of them, far below the panel's seven visible rows, has C,
    // which has D.
    foundation::Value nodes = foundation::Value::array({node(1, 0, "A")});
    for (int id = 10; id < 22; ++id) nodes.append(node(id, 1, "B"));
    nodes.append(node(30, 21, "C"));
    nodes.append(node(31, 30, "D"));
    panel->setMenuDatas(nodes);
    tapRow(1);
    tapRow(13);   // the twelfth child
    tapRow(14);   // C
    ASSERT_EQ(rows().size(), 16u);
    EXPECT_EQ(rows().back(), "D@3");
    panel->treeTableView().layoutIfNeeded();
    ASSERT_EQ(panel->treeTableView().cellForRowAtIndexPath({0, 15}), nullptr);   // not on screen

    tapRow(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "A@0"}));
    EXPECT_EQ(panel->treeTableView().numberOfRowsInSection(0), 2);
}

TEST_F(TreeMenuViewTest, ANodeBeforeItsParentOrWithoutOneIsATopRow) {
    panel->setMenuDatas(foundation::Value::array({node(2, 1, "B"), node(1, 0, "A"), node(4, 9, "D")}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"全部@0", "B@0", "A@0", "D@0"}));
    EXPECT_EQ(panel->treeItems()[2]->numberOfSubitems(), 0);   // A lists no child listed before it

    // An empty or absent list changes nothing.
    panel->setMenuDatas(foundation::Value::array());
    panel->setMenuDatas(foundation::Value());
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(TreeMenuViewTest, DuplicateIdsAndParentLoopsBuildWithoutHanging) {
    foundation::Value nodes = foundation::Value::array();
    for (int i = 0; i < 2000; ++i) nodes.append(node(i % 7, (i + 1) % 7, "n"));   // every id its own grand-parent
    panel->setMenuDatas(nodes);
    // Ids 0 to 5 are top rows when first met; id 6 comes under the first 0. Each lists every later
    // node naming it: 285 of them.
    ASSERT_EQ(rows().size(), 7u);
    for (int row = 1; row < 7; ++row) {
        EXPECT_EQ(panel->treeItems()[size_t(row)]->treeId(), row - 1);
        EXPECT_EQ(panel->treeItems()[size_t(row)]->numberOfSubitems(), 285);
    }
    tapRow(1);
    tapRow(1);
    EXPECT_EQ(rows().size(), 7u);
}

TEST_F(TreeMenuViewTest, PickingALeafPostsItAndARowWithChildrenOnlyUnfolds) {
    panel->setMenuDatas(foundation::Value::array({node(31, 0, "古典文学"), node(311, 31, "诗词"), node(33, 0, "科普")}));
    tapIcon(0);
    tapIcon(2);
    tapRow(2);   // selecting a leaf row does nothing
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]["treeId"].intValue(), -1);
    EXPECT_EQ(picked[0]["base"].string(), "全部");
    EXPECT_EQ(picked[1]["treeId"].intValue(), 33);
    EXPECT_EQ(picked[1]["base"].string(), "科普");

    tapIcon(1);   // a row with children has no icon area to speak of
    EXPECT_EQ(picked.size(), 2u);
    tapRow(1);
    tapIcon(2);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[2]["base"].string(), "诗词");
}

}  // namespace
}  // namespace screens::treemenu
