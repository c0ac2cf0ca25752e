/*
 * Tests that the table view builds cells only for rows on screen, reuses the ones scrolled away,
 * maps points and rows through the delegate's heights, and keeps its offset inside the content.
 * Each test either builds a TableFixture or a window, table and data source by hand. The data
 * source's items must change before the table is told of an edit, because the table asks for row
 * counts and cells again while handling it. Time is virtual, so drags, springs and deceleration
 * run to their ends only when the driver advances or settles the clock.
 */
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Driver.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Acts as both data source and delegate, so one object both answers the table and records what it
// did.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> items;
    // Counts cells built new, that is, calls where the reuse queue under "row" gave nothing back.
    int made = 0;
    std::vector<IndexPath> selected;
    int numberOfRowsInSection(TableView&, int) override { return int(items.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
            ++made;
        }
        cell->textLabel().setText(items[size_t(path.row)]);
        return cell;
    }
    // Row 0 is 100 high and every other row 50, so row r starts at y = 100 + (r - 1) * 50 for r ≥
    // 1.
    double heightForRowAtIndexPath(TableView&, const IndexPath& path) override { return path.row == 0 ? 100 : 50; }
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
        selected.push_back(path);
        // Deselecting at once leaves no selected row, which the tap test checks against the
        // recorded path.
        table.deselectRowAtIndexPath(path, true);
    }
};

struct TableFixture {
    testing::VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 320, 480});
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    Driver driver{*window, &time.clock()};
    // Rows are labelled "第i行", so a cell's text shows which row it was last filled for.
    explicit TableFixture(int n) {
        for (int i = 0; i < n; ++i) rows->items.push_back("第" + std::to_string(i) + "行");
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        table->reloadData();
    }
};

}  // namespace

TEST(TableView, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused) {
    TableFixture f(100);
    EXPECT_EQ(f.table->contentSize().height, 100 + 99 * 50);
    auto visible = f.table->indexPathsForVisibleRows();
    // The offset is 1000 and the screen runs to 1480: rows 19 (1000..1050) through 28 (1450..1500)
    // show, ten rows. Only one new cell is needed.
    ASSERT_EQ(visible.size(), 9u);  // 100 + 8 x 50 = 500 covers 480
    EXPECT_EQ(f.rows->made, 9);
    f.table->setContentOffset({0, 1000});
    f.table->layoutIfNeeded();
    EXPECT_EQ(f.table->indexPathsForVisibleRows().front().row, 19);  // row 19 spans 1000..1050
    EXPECT_EQ(f.rows->made, 10);  // the nine cells that scrolled out were reused
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 20})->textLabel().text(), "第20行");
    // Row 0 is off screen, so the table holds no cell for it.
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(f.table->indexPathForRowAtPoint({10, 1020}), (IndexPath{0, 19}));
    // Row 2 starts after row 0 (100) and row 1 (50): y 150.
    EXPECT_EQ(f.table->rectForRowAtIndexPath({0, 2}), (Rect{0, 150, 320, 50}));
}

TEST(TableView, TapSelectsTheRowUnderTheFingerButADragScrollsInstead) {
    TableFixture f(30);
    // y 125 lies in row 1, which spans 100..150.
    f.driver.tap({100, 125});  // row 1
    ASSERT_EQ(f.rows->selected.size(), 1u);
    EXPECT_EQ(f.rows->selected[0], (IndexPath{0, 1}));
    EXPECT_FALSE(f.table->indexPathForSelectedRow());  // the delegate deselected it
    f.driver.drag({100, 400}, {100, 200}, 0.5, 10);
    // The drag moved too far to count as a tap, so nothing more was selected.
    EXPECT_EQ(f.rows->selected.size(), 1u);
    f.driver.settle();
    EXPECT_GE(f.table->contentOffset().y, 200);
}

TEST(TableView, ReloadAndRowEditsFollowTheDataSourceAndKeepTheOffsetInside) {
    TableFixture f(30);
    f.table->setContentOffset({0, 1000});
    f.rows->items.resize(3);
    f.table->reloadData();
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 3);
    // Three rows are 100 + 2 × 50 = 200 high, less than 480, so the offset 1000 is pulled back to
    // 0.
    EXPECT_EQ(f.table->contentOffset().y, 0);  // the content got shorter than the screen
    f.table->selectRowAtIndexPath({0, 2}, false, TableViewScrollPosition::None);
    f.rows->items.insert(f.rows->items.begin(), "新");
    // The items change first, so the table sees four rows when it inserts one and moves the
    // selection from 2 to 3.
    f.table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 0})->textLabel().text(), "新");
    f.rows->items.erase(f.rows->items.begin() + 1);
    f.table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 3);
}

TEST(TableView, FooterViewEndsTheContentAndScrollDelegateHearsTheDrag) {
    struct Watcher : Rows {
        std::vector<std::string> calls;
        void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
        void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
            calls.push_back(decelerate ? "end+decelerate" : "end");
        }
        void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("stopped"); }
    };
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 480});
    auto w = std::make_shared<Watcher>();
    w->items = {"a", "b"};
    table->setDataSource(w);
    table->setDelegate(w);
    table->setTableFooterView(View::make({0, 0, 10, 30}));
    window->addSubview(table);
    table->reloadData();
    // Rows 100 + 50, then the 30-high footer: 180.
    EXPECT_EQ(table->contentSize().height, 180);
    // The footer sits after the last row and is stretched to the table's width, whatever width it
    // was given.
    EXPECT_EQ(table->tableFooterView()->frame(), (Rect{0, 150, 320, 30}));
    Driver d(*window, &time.clock());
    d.drag({100, 100}, {100, 200}, 0.2, 4);  // pulls past the top: springs back
    EXPECT_LT(table->contentOffset().y, 0);
    d.advance(1);
    EXPECT_EQ(w->calls, (std::vector<std::string>{"begin", "end+decelerate", "stopped"}));
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST(TableView, ShrinkingInsetsBringARestingOffsetBackInsideButLeaveADragAlone) {
    TableFixture f(30);
    f.table->setContentInset({60, 0, 0, 0});
    f.table->setContentOffset({0, -60});
    f.table->setContentInset({});
    // With no inset, −60 lies above the content, so an offset at rest is pulled back to 0.
    EXPECT_EQ(f.table->contentOffset().y, 0);  // at rest: back inside
    f.table->setContentOffset({0, 40});
    f.table->setContentInset({60, 0, 0, 0});
    EXPECT_EQ(f.table->contentOffset().y, 40);  // still inside: unchanged

    f.window->beginTouch(0, {100, 100});
    f.window->moveTouch(0, {100, 150});
    f.window->moveTouch(0, {100, 250});
    const double held = f.table->contentOffset().y;
    // The touch moved 150 down, so the offset is pulled past the inset's −60.
    ASSERT_LT(held, -60);
    f.table->setContentInset({});
    EXPECT_EQ(f.table->contentOffset().y, held);  // the finger keeps it where it is
    f.window->endTouch(0, {100, 250});
    f.driver.advance(1);
    // Once the finger is gone and the clock runs, the offset springs back inside the cleared
    // inset.
    EXPECT_EQ(f.table->contentOffset().y, 0);
}

}  // namespace ui
