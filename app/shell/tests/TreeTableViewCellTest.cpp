// Tree-menu items compare by id; the cell indents by depth and gives leaf rows
// a tap button that reports to its delegate.
#include "shell/widgets/TreeTableViewCell.h"

#include <foundation/Log.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "ShellTestSupport.h"

namespace shell {
namespace {

// Builds a shared item whose base and path are both the given name; with the default subitem count
// of 0 the cell tests below treat it as a leaf row.
std::shared_ptr<TreeItem> item(int id, const std::string& name, int64_t subitems = 0) {
    auto i = std::make_shared<TreeItem>();
    i->setTreeId(id);
    i->setBase(name);
    i->setPath(name);
    i->setNumberOfSubitems(subitems);
    return i;
}

TEST(TreeItem, ItemsWithTheSameIdAreOneItemWhateverTheirTitles) {
    auto physics = item(7, "物理");
    auto renamed = item(7, "物理学");
    // A different submersion level, like the different title, leaves the two items equal, because
    // equality here rests on the id.
    renamed->setSubmersionLevel(2);
    EXPECT_TRUE(physics->isEqual(renamed.get()));
    EXPECT_TRUE(*physics == *renamed);
    // A null item is never equal, while the same object is equal to itself.
    EXPECT_FALSE(physics->isEqual(nullptr));
    EXPECT_TRUE(physics->isEqual(physics.get()));
    EXPECT_FALSE(physics->isEqual(item(8, "物理").get()));

    // List searches find, and remove, the item by id.
    std::vector<std::shared_ptr<TreeItem>> list{item(1, "数学"), physics, item(9, "化学")};
    // The predicate asks the renamed copy rather than the stored pointer, so a match shows the
    // search goes by id: it finds the physics entry at index 1, and erase_if drops only that
    // entry, leaving 2 of 3.
    const auto same = [&](const std::shared_ptr<TreeItem>& i) { return i->isEqual(renamed.get()); };
    EXPECT_EQ(std::find_if(list.begin(), list.end(), same) - list.begin(), 1);
    std::erase_if(list, same);
    EXPECT_EQ(list.size(), 2u);

    // The synthetic top entry is equal to any other item with id -1.
    auto all = item(-1, "全部");
    // Pid and path are set as well, yet an item of id -1 with another title still compares equal.
    all->setPid(-1);
    all->setPath("/");
    EXPECT_TRUE(all->isEqual(item(-1, "其他").get()));
}

class TreeTableViewCellTest : public testsupport::ShellTest {
protected:
    // Records the base of each tapped item, or "(none)" for a null one, so a test can check both
    // whether the delegate heard a tap and which item it named.
    struct Menu : TreeTableViewCellDelegate {
        void didTapIconWithTreeItem(TreeTableViewCell&, const std::shared_ptr<TreeItem>& i) override {
            tapped.push_back(i ? i->base() : "(none)");
        }
        std::vector<std::string> tapped;
    };

    // The frame is set before the item and level so that layout works from the 65-point height,
    // and the level comes from the item's own submersion level. The window layout runs before
    // returning, so subview frames are final when a test reads them.
    std::shared_ptr<TreeTableViewCell> cellIn(ui::Window& window, std::shared_ptr<TreeItem> shown) {
        auto cell = std::make_shared<TreeTableViewCell>(ui::TableViewCellStyle::Default, "tree");
        cell->setFrame({0, 0, 320, 65});
        cell->setTreeItem(shown);
        cell->setLevel(shown->submersionLevel());
        window.addSubview(cell);
        window.layoutIfNeeded();
        return cell;
    }
};

TEST_F(TreeTableViewCellTest, IsBuiltWithItsTitleCountAndSeparator) {
    auto& window = makeWindow();
    auto cell = cellIn(window, item(3, "力学"));
    EXPECT_EQ(cell->accessoryView(), cell->countLabel());
    EXPECT_EQ(cell->countLabel()->autoresizingMask(), 33u);
    EXPECT_EQ(cell->countLabel()->font(), ui::Font::named("HelveticaNeue-Bold", 12));
    EXPECT_EQ(cell->titleTextField()->frame().y, 17);
    EXPECT_FALSE(cell->titleTextField()->isUserInteractionEnabled());
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    EXPECT_TRUE(cell->clipsToBounds());
    // The separator sits 20 points below the bottom of the cell's first 44-point frame.
    bool separator = false;
    // Every content subview is checked, so the separator only has to exist, not sit at a given
    // index.
    for (const auto& v : cell->contentView().subviews())
        separator = separator || v->frame() == ui::Rect{0, 63.5, 320, 0.5};
    EXPECT_TRUE(separator);
}

TEST_F(TreeTableViewCellTest, LeafRowsGetTheTapButtonAndTitlesIndentByLevel) {
    auto& window = makeWindow();
    struct Case { int64_t subitems; int64_t level; double buttonWidth; double titleX; };
    // Leaf rows (0 subitems) get a 180-wide button of full height at level 0 and at level 3, while
    // a branch gets a zero-width one. The title x grows 20 per level from 10: level 0 gives 10,
    // level 1 gives 30 and level 3 gives 70.
    for (const Case& c : {Case{0, 0, 180, 10}, Case{0, 3, 180, 70}, Case{4, 1, 0, 30}}) {
        SCOPED_TRACE(c.level);
        auto shown = item(5, "光学", c.subitems);
        shown->setSubmersionLevel(c.level);
        auto cell = cellIn(window, shown);
        // The braced Rect is wrapped in parentheses because its commas would otherwise split the
        // macro arguments.
        EXPECT_EQ(cell->iconButton()->frame(), (ui::Rect{0, 0, c.buttonWidth, 65}));
        EXPECT_EQ(cell->titleTextField()->frame().x, c.titleX);
        // Removing the cell keeps one cell at a time in the shared window.
        cell->removeFromSuperview();
    }
}

TEST_F(TreeTableViewCellTest, TapOnALeafRowTellsTheDelegateAndWithoutOneOnlyLogs) {
    auto& window = makeWindow();
    auto menu = std::make_shared<Menu>();
    auto leaf = cellIn(window, item(5, "光学"));
    leaf->setDelegate(menu);
    // Point x 90 falls inside the 180-wide button of a level-0 leaf.
    tap({90, 30});
    EXPECT_EQ(menu->tapped, std::vector<std::string>{"光学"});
    tap({250, 30});  // right of the button
    EXPECT_EQ(menu->tapped.size(), 1u);
    leaf->removeFromSuperview();

    // With 3 subitems the button has zero width, so the same point never reaches the delegate.
    auto branch = cellIn(window, item(6, "电学", 3));
    branch->setDelegate(menu);
    tap({90, 30});
    EXPECT_EQ(menu->tapped.size(), 1u);  // no button: the row itself takes the tap
    branch->removeFromSuperview();

    std::vector<std::string> lines;
    // setSink hands back the previous sink, which is restored before the assertions, so a failing
    // ASSERT cannot return while the sink still writes into this local vector.
    auto old = foundation::log::setSink([&](foundation::log::Level, std::string_view line) { lines.emplace_back(line); });
    // No delegate is set, so the tap is reported only through the log, as exactly one line naming
    // iconButtonAction:.
    auto lonely = cellIn(window, item(7, "热学"));
    tap({90, 30});
    foundation::log::setSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("iconButtonAction:"), std::string::npos);
}

}  // namespace
}  // namespace shell
