// The pull-up strip under a real scroll view, driven by a finger through a host
// that forwards its scroll callbacks as the list screens do.
#include "shell/widgets/PullRefreshTableHeaderView.h"

#include <gtest/gtest.h>

#include <foundation/AppFolders.h>
#include <foundation/GregorianCalendar.h>

#include <map>

#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "shell/util/PropertiesFileReading.h"
#include "ui/Compositor.h"

namespace shell {
namespace {

// Scroll callbacks reach the footer only past 10 points of offset, so scrolling near the top never
// touches it. A trigger sets loading, which the footer reads back through IsLoading, and an empty
// lastLoad means there is no date to show.
class PagedListHost : public ui::ScrollViewDelegate, public PullRefreshTableHeaderDelegate {
public:
    void scrollViewDidScroll(ui::ScrollView& s) override {
        if (footer && s.contentOffset().y > 10) footer->pullrefreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override {
        if (footer && s.contentOffset().y > 10) footer->pullrefreshScrollViewDidEndDragging(s);
    }
    void pullrefreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView&) override {
        ++triggered;
        loading = true;
    }
    bool pullrefreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView&) override { return loading; }
    std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView&) override {
        return lastLoad;
    }

    PullRefreshTableHeaderView* footer = nullptr;
    int triggered = 0;
    bool loading = false;
    std::optional<foundation::Date> lastLoad;
};

class PullRefreshTableHeaderViewTest : public testsupport::ShellTest {
protected:
    // Clearing the keeper lets later tests fall back to the properties file, as the last test
    // relies on.
    ~PullRefreshTableHeaderViewTest() override { PullRefreshTableHeaderView::setLastLoadTextKeeper({}); }

    void build(ui::Size screen, double contentHeight) {
        makeWindow(screen);
        table = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, screen.width, screen.height});
        table->setContentSize({screen.width, contentHeight});
        window_->addSubview(table);
        // The footer sits directly under the content, at y = contentHeight, and is 650 points
        // tall.
        footer = std::make_shared<PullRefreshTableHeaderView>(ui::Rect{0, contentHeight, screen.width, 650});
        table->addSubview(footer);
        // The host keeps a raw pointer; the fixture's shared_ptr keeps the footer alive for as
        // long as the host uses it.
        host->footer = footer.get();
        footer->setDelegate(host);
        table->setDelegate(host);
    }

    // From the end of the content, drags it up until its bottom edge is
    // `beyond` points above the table's bottom (past the end the content follows
    // at half speed).
    void pushUp(double beyond) {
        // The drag starts from the end of the content and moves the finger up by 2 × beyond in 20
        // steps of 0.02 s.
        table->setContentOffset({0, table->maximumContentOffset().y});
        window_->beginTouch(0, {160, 400});
        for (int step = 1; step <= 20; ++step) {
            advance(0.02);
            window_->moveTouch(0, {160, 400 - 2 * beyond * step / 20});
        }
    }
    void release(double beyond) {
        // Holding still for 0.5 s before lifting the finger keeps the release from flinging the
        // list.
        advance(0.5);
        window_->endTouch(0, {160, 400 - 2 * beyond});
    }

    std::shared_ptr<ui::ScrollView> table;
    std::shared_ptr<PullRefreshTableHeaderView> footer;
    std::shared_ptr<PagedListHost> host = std::make_shared<PagedListHost>();
};

TEST_F(PullRefreshTableHeaderViewTest, NeedsMoreThanSixtyFivePastTheEndToFlipAndToLoad) {
    build({320, 568}, 1000);
    struct Case { double beyond; bool loads; };
    // Unlike the pull-down header, 65 is not enough here for either the flip or the load; only 66
    // loads.
    for (const Case& c : {Case{64, false}, Case{65, false}, Case{66, true}}) {
        SCOPED_TRACE(c.beyond);
        host->triggered = 0;
        host->loading = false;
        pushUp(c.beyond);
        // The visible bottom is content end plus beyond: for 66, offset 498 + 568 = 1066.
        EXPECT_DOUBLE_EQ(table->contentOffset().y + 568, 1000 + c.beyond);
        EXPECT_EQ(footer->state(), c.loads ? RefreshPulling : RefreshNormal);
        release(c.beyond);
        EXPECT_EQ(host->triggered, c.loads ? 1 : 0);
        EXPECT_EQ(footer->state(), c.loads ? RefreshLoading : RefreshNormal);
        EXPECT_EQ(table->contentInset().bottom, c.loads ? 65 : 0);
        advance(1);
        if (c.loads) {
            EXPECT_EQ(footer->statusLabel().text(), "加载中...");
            // 1000 + 65 − 568 = 497, the end of the content plus the 65-point inset; once loading
            // ends the list settles back to 432.
            EXPECT_EQ(table->contentOffset().y, 1000 + 65 - 568);  // held open at the bottom
            host->loading = false;
            footer->pullrefreshScrollViewDataSourceDidFinishedLoading(*table);
            EXPECT_EQ(footer->state(), RefreshNormal);
            EXPECT_EQ(footer->statusLabel().text(), "上拉即可加载更多...");
            advance(1);
            EXPECT_EQ(table->contentOffset().y, 1000 - 568);
        }
    }
}

TEST_F(PullRefreshTableHeaderViewTest, WhileLoadingTheBottomInsetStaysSixtyFive) {
    build({320, 568}, 1000);
    // In the loading state the bottom inset is 65 at every offset tried, and the other edges stay
    // 0.
    footer->setState(RefreshLoading);
    for (double y : {20.0, 300.0, 500.0}) {
        table->setContentOffset({0, y});
        EXPECT_EQ(table->contentInset(), (ui::EdgeInsets{0, 0, 65, 0}));
    }
}

TEST_F(PullRefreshTableHeaderViewTest, HidingShowsOneAllShownPanelBelowTheFirstScreenAndShowingRemovesIt) {
    build({320, 568}, 300);  // content shorter than the screen
    footer->setHidden(true);
    // setHidden(true) does not hide the footer: it keeps the footer visible, moves it to the
    // bottom of the first screen (568) and adds the message panel only once, even when called
    // again.
    footer->setHidden(true);  // as a host does after every last page
    EXPECT_FALSE(footer->isHidden());
    EXPECT_EQ(footer->frame(), (ui::Rect{0, 568, 320, 650}));
    int panels = 0;
    for (const auto& v : footer->subviews()) panels += v->tag() == PullRefreshTableHeaderView::kMessageTag;
    EXPECT_EQ(panels, 1);
    auto* message = footer->viewWithTagAs<ui::Label>(PullRefreshTableHeaderView::kMessageTag);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "已显示全部内容");
    EXPECT_EQ(footer->subviews().back().get(), message);  // in front of the backdrop

    // Seen from the end of the list, on a footer placed right under the content.
    footer->setFrame({0, 0, 320, 650});
    // The snapshot is taken at scale 2, so pixel (20, 20) lies at point (10, 10) and pixel row 105
    // at point 52.5; a red value under 180 on that row is taken as text.
    const ui::ImagePtr shot = ui::snapshotView(*footer, 2);
    ASSERT_TRUE(shot->writePng(testsupport::snapshotPath("footer-all-shown.png")));
    const auto panel = shot->rgbaAt(20, 20);
    EXPECT_EQ(panel.r, 240);
    EXPECT_EQ(panel.a, 255);
    bool text = false;
    for (int x = 200; x < 440 && !text; ++x) text = shot->rgbaAt(x, 105).r < 180;
    EXPECT_TRUE(text);

    footer->setHidden(false);
    // Showing the footer again removes both the message and the backdrop.
    EXPECT_EQ(footer->viewWithTag(PullRefreshTableHeaderView::kMessageTag), nullptr);
    EXPECT_EQ(footer->viewWithTag(PullRefreshTableHeaderView::kBackdropTag), nullptr);
}

TEST_F(PullRefreshTableHeaderViewTest, OnAWideScreenTheMessageNarrowsToThreeHundredTwentyAfterADrag) {
    build({375, 667}, 1000);
    footer->setHidden(true);
    // The message first spans the full 375-point width.
    EXPECT_EQ(footer->viewWithTag(PullRefreshTableHeaderView::kMessageTag)->frame(), (ui::Rect{0, 0, 375, 105}));
    // The host reports it is still loading, so the drag triggers nothing, yet the message is laid
    // out again at 320 wide and the backdrop grows to 305.
    host->loading = true;  // refused: the panel still moves
    pushUp(30);
    release(30);
    EXPECT_EQ(footer->viewWithTag(PullRefreshTableHeaderView::kMessageTag)->frame(), (ui::Rect{0, 50, 320, 25}));
    EXPECT_EQ(footer->viewWithTag(PullRefreshTableHeaderView::kBackdropTag)->frame(), (ui::Rect{0, 0, 375, 305}));
}

TEST_F(PullRefreshTableHeaderViewTest, LastLoadTextUsesATwentyFourHourClockAndIsKept) {
    std::map<std::string, std::string> kept;
    // The keeper receives each key and text in place of the properties file.
    PullRefreshTableHeaderView::setLastLoadTextKeeper(
        [&](const std::string& key, const std::string& value) { kept[key] = value; });
    build({320, 568}, 1000);
    // With no last load from the host the label stays empty and nothing reaches the keeper.
    EXPECT_EQ(footer->lastUpdatedLabel().text(), "");  // no last load yet
    EXPECT_TRUE(kept.empty());

    host->lastLoad = foundation::GregorianCalendar().date(2014, 6, 3, 15, 4, 5);
    footer->pullrefreshLastUpdatedDate();
    // An afternoon hour keeps its 24-hour form, with seconds, in the format year/month/day.
    EXPECT_EQ(footer->lastUpdatedLabel().text(), "最后更新: 2014/06/03 15:04:05");
    EXPECT_EQ(kept["RefreshTableView_LastRefresh"], "最后更新: 2014/06/03 15:04:05");
}

TEST_F(PullRefreshTableHeaderViewTest, WithoutAKeeperTheLastLoadTextGoesToThePropertiesFile) {
    // No keeper is set, so the text goes to the properties file, and the temporary home keeps that
    // file out of the shared folders.
    TempFolder home;
    foundation::AppFolders::setShared(home.path());
    build({320, 568}, 1000);
    host->lastLoad = foundation::GregorianCalendar().date(2014, 6, 3, 15, 4, 5);
    footer->pullrefreshLastUpdatedDate();
    EXPECT_EQ(PropertiesFileReading::readKey("RefreshTableView_LastRefresh"), "最后更新: 2014/06/03 15:04:05");
}

}  // namespace
}  // namespace shell
