// The search history: newest first, no repeats, at most 21 terms, kept in the
// user defaults; a picked row is announced with its text.
#include "shell/widgets/SearchTipView.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "ui/Driver.h"

namespace shell {
namespace {

class SearchTipViewTest : public testsupport::ShellTest {
protected:
    // The history as stored: one string of terms joined by commas.
    std::string stored() { return defaults->stringForKey(SearchTipView::kHistoryKey); }
    // Fresh defaults per test, in the test process's own folder, read with the fixture's clock.
    testsupport::ScopedUserDefaults defaults{"search-tip-test", clock_};
};

// numbered(1, 3) gives "t1,t2,t3": only the first term has no comma before it.
std::string numbered(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += (s.empty() ? "t" : ",t") + std::to_string(i);
    return s;
}

TEST_F(SearchTipViewTest, RecordingPutsTheTermFirstWithoutRepeatsAndKeepsAtMostTwentyOne) {
    struct Case { const char* name; std::string before; std::string term; std::string after; };
    // With 25 stored terms, recording "new" keeps it and t1 to t20, 21 in all, dropping t21 to
    // t25; a comma inside a term is stored as a full-width comma so that splitting the string
    // keeps it whole.
    const Case cases[] = {
        {"moved to the front", "a,b,c", "b", "b,a,c"},
        {"the only term again", "x", "x", "x"},
        {"first search", "", "物理", "物理"},
        {"the twenty newest older terms stay", numbered(1, 25), "new", "new," + numbered(1, 20)},
        {"empty stored terms are dropped", "a,,b", "c", "c,a,b"},
        {"a comma stays inside its term", "a", "x,y", "x，y,a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty case removes the key, so that case starts with no history.
        if (c.before.empty())
            defaults->remove(SearchTipView::kHistoryKey);
        else
            defaults->set(SearchTipView::kHistoryKey, foundation::Value(c.before));
        SearchTipView view({0, 0, 320, 300});
        view.updateText(c.term);
        EXPECT_EQ(stored(), c.after);
        const std::vector<std::string> rows = view.tips();
        // The first row is the term just recorded, shown with the full-width comma in the comma
        // case.
        EXPECT_EQ(rows.front(), c.term == "x,y" ? "x，y" : c.term);
        EXPECT_LE(rows.size(), 21u);
        EXPECT_EQ(view.table()->numberOfRowsInSection(0), int(rows.size()));
    }
    // Reading the file again gives the last case's history, so it was written out, not only held
    // in memory.
    defaults.reopen();
    EXPECT_EQ(stored(), "x，y,a");  // kept across a restart
}

TEST_F(SearchTipViewTest, AnEmptyTermChangesNothing) {
    defaults->set(SearchTipView::kHistoryKey, foundation::Value("a,b"));
    SearchTipView view({0, 0, 320, 300});
    EXPECT_EQ(view.tips(), (std::vector<std::string>{"a", "b"}));
    view.setTips({"shown"});
    // An empty term neither writes the history nor reloads the rows set by hand.
    view.updateText("");
    EXPECT_EQ(stored(), "a,b");
    EXPECT_EQ(view.tips(), std::vector<std::string>{"shown"});  // not reloaded either
}

TEST_F(SearchTipViewTest, PickingARowAnnouncesExactlyThatTerm) {
    defaults->set(SearchTipView::kHistoryKey, foundation::Value("量子力学,相对论,光学"));
    auto& window = makeWindow();
    window.setBackgroundColor(ui::Color::whiteColor());  // the search screen under it
    auto view = std::make_shared<SearchTipView>(ui::Rect{0, 64, 320, 300});
    window.addSubview(view);
    std::vector<std::string> picked;
    // The observer keeps each picked term from the notification's userInfo string.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        SearchTipView::kPickedNotification, nullptr,
        [&](const foundation::Notification& n) { picked.push_back(n.userInfo.string()); });
    ui::Driver driver(window, &clock_);
    ASSERT_NE(driver.findByText("历史搜索"), nullptr);
    ASSERT_TRUE(driver.snapshot(testsupport::snapshotPath("search-history.png")));
    ASSERT_TRUE(driver.tapText("相对论"));
    EXPECT_EQ(picked, std::vector<std::string>{"相对论"});
    // A second after the tap, the row is no longer selected.
    driver.advance(1);
    EXPECT_FALSE(view->table()->indexPathForSelectedRow());  // deselected again
}

}  // namespace
}  // namespace shell
