// The HUD's box layout, its timers on the virtual clock, its indicators, the
// class operations, its task runner and each mode as drawn.
#include "shell/widgets/ProgressHUD.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ShellTestSupport.h"
#include "shell/widgets/BarProgressView.h"
#include "shell/widgets/RoundProgressView.h"
#include "ui/ActivityIndicator.h"
#include "ui/Compositor.h"
#include "ui/TextMeasurer.h"
#include "ui/Touch.h"

namespace shell {
namespace {

class CountingDelegate : public ProgressHUDDelegate {
public:
    void hudWasHidden(ProgressHUD&) override { ++hidden; }
    int hidden = 0;
};

class ProgressHUDTest : public testsupport::ShellTest {
protected:
    ProgressHUDTest() { host->setBackgroundColor(ui::Color::whiteColor()); }

    // A HUD over the host, as the screens make theirs.
    std::shared_ptr<ProgressHUD> addHUD() {
        auto hud = ProgressHUD::withView(*host);
        host->addSubview(hud);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->setDelegate(delegate);
        return hud;
    }
    bool onScreen(const ProgressHUD& hud) const { return hud.superview() == host.get() && hud.alpha() == 1; }

    std::shared_ptr<ui::View> host = ui::View::make(ui::Rect{0, 0, 320, 568});
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

TEST_F(ProgressHUDTest, BoxGrowsAroundIndicatorAndLabelsWithMarginsAndGaps) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());  // bold 16: CJK 16 wide, lines 19.2 high
    struct Case {
        const char* name;
        HUDMode mode;
        const char* label;
        const char* details;
        ui::Size minSize;
        bool square;
        ui::Size box;
        double labelTop;  // label's y minus the indicator's y (or the box's content top)
    };
    const Case cases[] = {
        {"empty text mode is two margins square", HUDModeText, "", "", {}, false, {40, 40}, 0},
        {"raised to the minimum size", HUDModeText, "", "", {60, 50}, false, {60, 50}, 0},
        {"spinner alone", HUDModeSpinner, "", "", {}, false, {77, 77}, 0},
        {"spinner, 4-point gap, label", HUDModeSpinner, "加载中", "", {}, false, {88, 100.2}, 41},
        {"text only: no gap", HUDModeText, "已赞", "", {}, false, {72, 59.2}, 0},
        {"details under the label", HUDModeText, "已赞", "请稍候", {}, false, {76, 40 + 19.2 + 4 + 14.4}, 0},
        {"square", HUDModeSpinner, "加载中", "", {}, true, {100.2, 100.2}, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hud = addHUD();
        hud->setMode(c.mode);
        hud->setLabelText(c.label);
        hud->setDetailsLabelText(c.details);
        hud->setMinSize(c.minSize);
        hud->setSquare(c.square);
        hud->layoutIfNeeded();
        EXPECT_NEAR(hud->size().width, c.box.width, 1e-9);
        EXPECT_NEAR(hud->size().height, c.box.height, 1e-9);
        const double contentTop = std::round((568 - hud->size().height) / 2) + 20;
        if (hud->indicator()) {
            EXPECT_EQ(hud->indicator()->frame().y, contentTop);
            EXPECT_EQ(hud->indicator()->frame().x, std::round((320 - 37) / 2.0));
        }
        if (*c.label) {
            EXPECT_NEAR(hud->label().frame().y - contentTop, c.labelTop, 1e-9);
        }
        hud->removeFromSuperview();
    }
}

TEST_F(ProgressHUDTest, HidingBeforeTheMinimumShowTimeWaitsForTheRest) {
    auto hud = addHUD();
    hud->setMinShowTime(1.0);
    hud->show(false);
    advance(0.8);
    hud->hide(false);
    EXPECT_TRUE(hud->hasPendingMinShowTimer());
    advance(0.19);
    EXPECT_TRUE(onScreen(*hud));
    advance(0.02);  // 1.01 s after showing
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(delegate->hidden, 1);

    // Shown long enough: the hide starts at once, and animated it ends 0.3 s later.
    auto second = addHUD();
    second->setMinShowTime(1.0);
    second->show(true);
    advance(1.5);
    second->hide(true);
    EXPECT_FALSE(second->hasPendingMinShowTimer());
    EXPECT_FALSE(second->showStarted());
    advance(0.29);
    EXPECT_EQ(second->superview(), host.get());
    advance(0.02);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(delegate->hidden, 2);
}

// What the screens lay their HUD over: a list that hears the touches a HUD passes on.
class ListUnderHud : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { phases += "began "; }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { phases += "ended"; }
    std::string phases;
};

TEST_F(ProgressHUDTest, ATouchBegunWhileTheHudFadesOutReachesWhatLiesUnderIt) {
    // A list's HUD fades out as its rows arrive; a finger put down in the fade's last moments
    // lifts after the HUD has left. The whole touch must reach the list.
    ui::Window& window = makeWindow();
    auto list = std::make_shared<ListUnderHud>(ui::Rect{0, 0, 320, 568});
    window.addSubview(list);
    auto hud = ProgressHUD::withView(*list);
    list->addSubview(hud);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    advance(1);
    hud->hide(true);
    advance(0.28);
    ASSERT_EQ(hud->superview(), list.get());
    window.beginTouch(0, {160, 300});
    advance(0.05);
    ASSERT_EQ(hud->superview(), nullptr);
    window.endTouch(0, {160, 300});
    EXPECT_EQ(list->phases, "began ended");
}

TEST_F(ProgressHUDTest, DelayedHideIsCancelledWhenAnEarlierHideCompletes) {
    auto hud = ProgressHUD::withView(*host);  // stays on its host: it is shown again below
    host->addSubview(hud);
    hud->setDelegate(delegate);
    hud->show(false);
    hud->hide(true, 1.0);
    advance(0.2);
    hud->hide(false);
    EXPECT_EQ(delegate->hidden, 1);
    advance(0.3);
    hud->show(false);
    advance(2.0);  // well past the second the cancelled hide would have fired at
    EXPECT_TRUE(onScreen(*hud));
    EXPECT_EQ(delegate->hidden, 1);
}

TEST_F(ProgressHUDTest, GraceTimeShowsATaskHudOnlyWhileTheTaskRuns) {
    auto slow = addHUD();
    slow->setGraceTime(0.5);
    slow->setTaskInProgress(true);
    slow->show(false);
    advance(0.4);
    EXPECT_EQ(slow->alpha(), 0);
    advance(0.2);
    EXPECT_TRUE(onScreen(*slow));

    auto quick = addHUD();
    quick->setGraceTime(0.5);
    quick->setTaskInProgress(true);
    quick->show(false);
    advance(0.3);
    quick->setTaskInProgress(false);  // the task ended within the grace time
    advance(1.0);
    EXPECT_EQ(quick->alpha(), 0);
    EXPECT_FALSE(quick->hasPendingGraceTimer());
}

TEST_F(ProgressHUDTest, ModesChooseTheirIndicatorAndOnlyProgressIndicatorsHearProgress) {
    auto hud = addHUD();
    auto* spinner = dynamic_cast<ui::ActivityIndicator*>(hud->indicator().get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    hud->setActivityIndicatorColor(ui::Color::redColor());
    EXPECT_EQ(hud->indicator().get(), spinner);  // kept, recoloured
    EXPECT_EQ(spinner->color(), ui::Color::redColor());
    hud->setProgress(0.5);  // a spinner ignores it

    hud->setMode(HUDModeAnnular);
    auto ring = std::dynamic_pointer_cast<RoundProgressView>(hud->indicator());
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isAnnular());
    hud->setMode(HUDModeRound);  // the pie mode keeps the ring
    EXPECT_EQ(hud->indicator(), ring);
    EXPECT_TRUE(ring->isAnnular());
    hud->setProgress(0.25);
    EXPECT_EQ(ring->progress(), 0.25f);

    hud->setMode(HUDModeBar);
    auto bar = hud->indicator();
    ASSERT_TRUE(std::dynamic_pointer_cast<BarProgressView>(bar));
    hud->setMode(HUDModeBar);  // always a new bar
    EXPECT_NE(hud->indicator(), bar);
    EXPECT_EQ(bar->superview(), nullptr);

    auto custom = ui::View::make(ui::Rect{0, 0, 30, 30});
    hud->setCustomView(custom);
    EXPECT_NE(hud->indicator(), custom);  // only mode 4 shows it
    hud->setMode(HUDModeCustomView);
    EXPECT_EQ(hud->indicator(), custom);
    EXPECT_EQ(custom->superview(), hud.get());

    hud->setMode(HUDModeText);
    EXPECT_EQ(hud->indicator(), nullptr);
    EXPECT_EQ(custom->superview(), nullptr);
}

TEST_F(ProgressHUDTest, ClassOperationsFindAndHideTheHudsOfAView) {
    EXPECT_FALSE(ProgressHUD::hideHUDForView(*host, false));
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(*host, false), 0);
    EXPECT_EQ(ProgressHUD::HUDForView(*host), nullptr);

    auto first = ProgressHUD::showHUDAddedTo(*host, false);
    host->addSubview(ui::View::make());  // other views do not count
    auto second = ProgressHUD::showHUDAddedTo(*host, false);
    EXPECT_TRUE(first->removeFromSuperViewOnHide());
    EXPECT_TRUE(onScreen(*second));
    EXPECT_EQ(ProgressHUD::HUDForView(*host), second);
    EXPECT_EQ(ProgressHUD::allHUDsForView(*host), (std::vector<std::shared_ptr<ProgressHUD>>{first, second}));

    EXPECT_TRUE(ProgressHUD::hideHUDForView(*host, false));
    EXPECT_EQ(ProgressHUD::HUDForView(*host), first);
    auto third = ProgressHUD::withView(*host);
    host->addSubview(third);
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(*host, false), 2);
    EXPECT_TRUE(ProgressHUD::allHUDsForView(*host).empty());
}

TEST_F(ProgressHUDTest, BlockRunsOffTheMainThreadAndTheHudHidesOnTheMainThreadAfterIt) {
    auto hud = addHUD();
    hud->setMode(HUDModeBar);
    std::atomic<bool> ranElsewhere{false};
    const auto mainThread = std::this_thread::get_id();
    int completions = 0;
    hud->showAnimated(
        false,
        [&] {
            ranElsewhere = std::this_thread::get_id() != mainThread;
            hud->setProgress(0.75f);  // from the task: applied on the main thread
        },
        nullptr, [&] { ++completions; });
    EXPECT_TRUE(hud->taskInProgress());
    EXPECT_TRUE(onScreen(*hud));
    mainLoop_.loop().runUntil([&] { return completions > 0; });
    EXPECT_TRUE(ranElsewhere);
    EXPECT_FALSE(hud->taskInProgress());
    EXPECT_EQ(hud->progress(), 0.75f);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(delegate->hidden, 1);
}

// ---- pictures ------------------------------------------------------------------------

// Colour at a point (in points) of a picture at scale 2.
ui::Image::Rgba at(const ui::Image& image, double x, double y) { return image.rgbaAt(int(x * 2), int(y * 2)); }

bool isWhite(ui::Image::Rgba p) { return p.r > 230 && p.g > 230 && p.b > 230; }
bool isDark(ui::Image::Rgba p) { return p.r < 80 && p.g < 80 && p.b < 80; }

TEST_F(ProgressHUDTest, EachModeIsDrawnInADarkRoundedBox) {
    const char* names[] = {"spinner", "round", "bar", "annular", "custom", "text"};
    for (int mode = HUDModeSpinner; mode <= HUDModeText; ++mode) {
        SCOPED_TRACE(names[mode]);
        auto hud = addHUD();
        hud->setMode(HUDMode(mode));
        if (mode == HUDModeCustomView) {
            auto custom = ui::View::make(ui::Rect{0, 0, 30, 30});
            custom->setBackgroundColor(ui::Color::redColor());
            hud->setCustomView(custom);
        }
        hud->setLabelText(mode == HUDModeText ? "点赞成功" : "加载中");
        hud->setProgress(0.6f);
        hud->show(false);
        const ui::ImagePtr shot = ui::snapshotView(*host, 2);
        ASSERT_TRUE(shot);
        ASSERT_TRUE(shot->writePng(testsupport::snapshotPath(std::string("hud-") + names[mode] + ".png")));

        const ui::Rect box{std::round((320 - hud->size().width) / 2), std::round((568 - hud->size().height) / 2),
                           hud->size().width, hud->size().height};
        EXPECT_TRUE(isWhite(at(*shot, box.x - 2, box.midY())));        // the host around the box
        EXPECT_TRUE(isWhite(at(*shot, box.x + 1, box.y + 1)));         // a rounded corner
        EXPECT_TRUE(isDark(at(*shot, box.x + 12, box.y + 12)));        // the box: 80 % black over white
        const ui::Rect labelFrame = hud->label().frame();
        bool labelInk = false;
        for (double x = labelFrame.x; x < labelFrame.maxX(); x += 0.5)
            labelInk = labelInk || isWhite(at(*shot, x, labelFrame.midY()));
        EXPECT_TRUE(labelInk);
        // Nothing of it lies outside the box it tells the compositor of: a fading HUD is composed
        // through a picture of that box alone.
        const ui::ImagePtr alone = ui::snapshotView(*hud, 2);
        ASSERT_TRUE(hud->drawingExtent());
        const ui::Rect told = hud->drawingExtent()->insetBy(-0.5, -0.5);
        int outside = 0;
        for (int y = 0; y < alone->pixelHeight(); ++y)
            for (int x = 0; x < alone->pixelWidth(); ++x)
                outside += alone->rgbaAt(x, y).a > 0 && !told.contains({(x + 0.5) / 2, (y + 0.5) / 2});
        EXPECT_EQ(outside, 0);
        if (!hud->indicator()) continue;
        const ui::Rect ind = hud->indicator()->frame();
        if (mode == HUDModeCustomView) {
            const auto p = at(*shot, ind.midX(), ind.midY());
            EXPECT_GT(p.r, 200);
            EXPECT_LT(p.g, 50);
        } else if (mode == HUDModeRound) {
            EXPECT_TRUE(isWhite(at(*shot, ind.midX() + 6, ind.midY() - 8)));  // inside the filled 60 %
            EXPECT_TRUE(isDark(at(*shot, ind.midX() - 6, ind.midY() - 8)));   // the empty rest
        } else if (mode == HUDModeAnnular) {
            EXPECT_TRUE(isWhite(at(*shot, ind.maxX() - 1.5, ind.midY())));    // ring drawn at 3 o'clock
            EXPECT_TRUE(isDark(at(*shot, ind.midX(), ind.midY())));
        } else if (mode == HUDModeBar) {
            EXPECT_TRUE(isWhite(at(*shot, ind.x + 30, ind.midY())));          // filled to 60 % of 120
            EXPECT_TRUE(isDark(at(*shot, ind.x + 90, ind.midY())));
        } else {
            bool spoke = false;  // the brightest spoke points up
            for (double y = ind.y; y < ind.midY(); y += 0.5) spoke = spoke || isWhite(at(*shot, ind.midX(), y));
            EXPECT_TRUE(spoke);
        }
        hud->removeFromSuperview();
    }
}

TEST_F(ProgressHUDTest, BarFillsTheWholeLeftCapForASmallProgressAndNothingForNone) {
    struct Case { float progress; bool capFilled; bool middleFilled; };
    const Case cases[] = {{0, false, false}, {0.02f, true, false}, {0.5f, true, true}, {1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        BarProgressView bar;  // 120 x 20: inner radius 4, left cap 4..8
        bar.setProgressRemainingColor(ui::Color::blackColor());
        bar.setProgress(c.progress);
        const ui::ImagePtr shot = ui::snapshotView(bar, 2);
        EXPECT_EQ(isWhite(at(*shot, 7.5, 10)), c.capFilled);  // 2.4 points of progress fill all of the cap
        EXPECT_EQ(isWhite(at(*shot, 50, 10)), c.middleFilled);
        EXPECT_TRUE(isWhite(at(*shot, 60, 2)));              // the outline is always there
    }
}

}  // namespace
}  // namespace shell
