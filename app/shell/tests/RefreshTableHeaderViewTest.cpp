// The pull-down strip driven by a finger on a real scroll view, through a host
// that forwards its scroll callbacks as the list screens do.
#include "shell/widgets/RefreshTableHeaderView.h"

#include <net/service/CommUtils.h>

#include <gtest/gtest.h>

#include <numbers>

#include "ShellTestSupport.h"

namespace shell {
namespace {

class ListHost : public ui::ScrollViewDelegate, public RefreshTableHeaderDelegate {
public:
    void scrollViewDidScroll(ui::ScrollView& s) override {
        if (header && s.contentOffset().y <= 0) header->refreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override { header->refreshScrollViewDidEndDragging(s); }

    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) override {
        ++triggered;
        reloading = true;
    }
    bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override { return reloading; }

    RefreshTableHeaderView* header = nullptr;
    int triggered = 0;
    bool reloading = false;
};

// A host that also answers the last-update question, as the list screens do.
class DatedListHost : public ListHost {
public:
    std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) override {
        return lastUpdated;
    }
    foundation::Date lastUpdated;
};

class RefreshTableHeaderViewTest : public testsupport::ShellTest {
protected:
    RefreshTableHeaderViewTest() {
        makeWindow();
        table = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 568});
        table->setContentSize({320, 1000});
        window_->addSubview(table);
        header = std::make_shared<RefreshTableHeaderView>(ui::Rect{0, -568, 320, 568});
        table->addSubview(header);
        attach(std::make_shared<ListHost>());
    }
    void attach(std::shared_ptr<ListHost> h) {
        host = std::move(h);
        host->header = header.get();
        header->setDelegate(host);
        table->setDelegate(host);
    }

    // Puts a finger down and pulls the content down until it sits `offset`
    // points above its top (beyond the edge the content follows at half speed).
    void pullTo(double offset) {
        window_->beginTouch(0, {160, 100});
        for (int step = 1; step <= 20; ++step) {
            advance(0.02);
            window_->moveTouch(0, {160, 100 + 2 * offset * step / 20});
        }
    }
    void release(double offset) {
        advance(0.5);  // hold still, so the release does not fling
        window_->endTouch(0, {160, 100 + 2 * offset});
    }

    testsupport::ScopedUserDefaults defaults{"refresh-header-test", clock_};
    std::shared_ptr<ui::ScrollView> table;
    std::shared_ptr<RefreshTableHeaderView> header;
    std::shared_ptr<ListHost> host;
};

TEST_F(RefreshTableHeaderViewTest, PullsBeyondSixtyFiveToFlipAndTriggersWhenReleasedAtSixtyFiveOrMore) {
    struct Case { double pulled; RefreshState whileHeld; bool triggers; };
    const Case cases[] = {
        {64, RefreshNormal, false},
        {65, RefreshNormal, true},    // pulling needs more than 65; the release needs 65
        {66, RefreshPulling, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulled);
        host->triggered = 0;
        host->reloading = false;
        table->setContentOffset({0, 0});
        pullTo(c.pulled);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, -c.pulled);
        EXPECT_EQ(header->state(), c.whileHeld);
        EXPECT_EQ(header->statusLabel().text(), c.whileHeld == RefreshPulling ? "松开完成刷新..." : "下拉刷新...");
        release(c.pulled);
        EXPECT_EQ(host->triggered, c.triggers ? 1 : 0);
        EXPECT_EQ(header->state(), c.triggers ? RefreshLoading : RefreshNormal);
        EXPECT_EQ(table->contentInset().top, c.triggers ? 60 : 0);
        if (c.triggers) {
            EXPECT_EQ(header->statusLabel().text(), "加载中...");
            EXPECT_TRUE(header->arrowView().isHidden());
            EXPECT_TRUE(header->activityView().isAnimating());
            advance(1);
            EXPECT_EQ(table->contentOffset().y, -60);  // settled, held open at the inset
            host->reloading = false;
            header->refreshScrollViewDataSourceDidFinishedLoading(*table);
            EXPECT_EQ(table->contentInset(), ui::EdgeInsets{});
            EXPECT_EQ(header->state(), RefreshNormal);
            EXPECT_FALSE(header->arrowView().isHidden());
        }
        advance(1);
    }
}

// A reload that answers while the released list still moves (let go of while pulling, it coasts
// to the held inset) closes the strip all the same: the list ends at its top, not held open with
// nothing loading.
TEST_F(RefreshTableHeaderViewTest, AReplyWhileTheReleasedListStillMovesClosesTheStrip) {
    pullTo(90);
    window_->endTouch(0, {160, 100 + 2 * 90});   // let go while still pulling
    ASSERT_EQ(host->triggered, 1);
    advance(0.1);
    ASSERT_TRUE(table->isDecelerating());
    host->reloading = false;
    header->refreshScrollViewDataSourceDidFinishedLoading(*table);
    advance(1);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->contentInset(), ui::EdgeInsets{});
    EXPECT_EQ(header->state(), RefreshNormal);
}

TEST_F(RefreshTableHeaderViewTest, WhileLoadingTheTopInsetFollowsThePullBetweenZeroAndSixty) {
    header->setState(RefreshLoading);
    for (const auto& [y, inset] : {std::pair{-30.0, 30.0}, {-80.0, 60.0}, {-60.0, 60.0}, {0.0, 0.0}, {-1.0, 1.0}}) {
        SCOPED_TRACE(y);
        table->setContentOffset({0, y});
        EXPECT_EQ(table->contentInset().top, inset);
    }
}

TEST_F(RefreshTableHeaderViewTest, ReleasingWhileTheHostIsStillLoadingDoesNothing) {
    host->reloading = true;
    pullTo(90);
    EXPECT_EQ(header->state(), RefreshNormal);
    release(90);
    EXPECT_EQ(host->triggered, 0);
    EXPECT_EQ(header->state(), RefreshNormal);
}

TEST_F(RefreshTableHeaderViewTest, ArrowFlipsBackAnimatedFromPullingButAtOnceFromLoading) {
    header->setState(RefreshPulling);
    advance(0.5);
    EXPECT_EQ(header->arrowView().transform(), ui::AffineTransform::makeRotation(std::numbers::pi));
    header->setState(RefreshNormal);
    EXPECT_TRUE(header->arrowView().transform().isIdentity());
    EXPECT_FALSE(header->arrowView().layer().animationKeys().empty());  // turning back over 0.18 s
    advance(0.2);
    EXPECT_TRUE(header->arrowView().layer().animationKeys().empty());

    header->setState(RefreshLoading);
    header->setState(RefreshNormal);
    EXPECT_TRUE(header->arrowView().layer().animationKeys().empty());
    EXPECT_TRUE(header->arrowView().transform().isIdentity());
}

TEST_F(RefreshTableHeaderViewTest, LastUpdateTextIsShownAndKeptInTheUserDefaults) {
    // The plain host does not answer the question: the line stays empty and nothing is kept.
    header->refreshLastUpdatedDate();
    EXPECT_EQ(header->lastUpdatedLabel().text(), "");
    EXPECT_TRUE(defaults->objectForKey(RefreshTableHeaderView::kLastRefreshKey).isNull());

    advance(12 * 3600);  // noon: five minutes ago is still today
    auto dated = std::make_shared<DatedListHost>();
    dated->lastUpdated = foundation::Date::now(clock_).addingSeconds(-5 * 60);
    attach(dated);
    header->refreshLastUpdatedDate();
    const std::string want = "最后更新时间:" + net::CommUtils::timeStrFrom(dated->lastUpdated);
    EXPECT_EQ(want, "最后更新时间:5分钟前");
    EXPECT_EQ(header->lastUpdatedLabel().text(), want);
    defaults.reopen();  // kept across a restart
    EXPECT_EQ(defaults->stringForKey("RefreshTableView_LastRefresh"), want);
}

}  // namespace
}  // namespace shell
