#include "ui/Compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Application.h"
#include "ui/Context.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {
namespace {

std::shared_ptr<View> box(const Rect& frame, const Color& color) {
    auto v = View::make(frame);
    v->setBackgroundColor(color);
    return v;
}

// The status bar shown in its default style, the network idle.
Application& showPlainStatusBar() {
    Application& app = Application::shared();
    app.setStatusBarHidden(false);
    app.setStatusBarStyle(StatusBarStyle::Default);
    app.setNetworkActivityIndicatorVisible(false);
    return app;
}

// Counts the times the compositor asks it to draw.
class CountedDrawingView : public View {
public:
    using View::View;
    void draw(Context& context, const Rect& rect) override {
        ++draws;
        View::draw(context, rect);
    }
    int draws = 0;
};

// A view whose drawing is its image on whole pixels, told to the compositor or not.
class MarkerView : public View {
public:
    MarkerView(const Rect& frame, ImagePtr image, bool told) : View(frame), image_(std::move(image)), told_(told) {
        setBackgroundColor(Color::clearColor());
    }
    void draw(Context& context, const Rect& rect) override {
        ++draws;
        if (whenDrawn) whenDrawn();
        context.drawImageOnWholePixels(*image_, rect);
    }
    const Image* wholePixelImage() const override { return told_ ? image_.get() : nullptr; }
    const ImagePtr& image() const { return image_; }
    int draws = 0;
    std::function<void()> whenDrawn;

private:
    ImagePtr image_;
    bool told_;
};

bool samePixels(const ImagePtr& a, const ImagePtr& b) {
    for (int y = 0; y < a->pixelHeight(); ++y)
        for (int x = 0; x < a->pixelWidth(); ++x)
            if (a->pixel(x, y) != b->pixel(x, y)) return false;
    return true;
}

// A pin's picture that covers its square wholly, and one that leaves its corners open.
ImagePtr squarePin() { return Image::withColor(Color::blueColor(), {10, 10}, 2); }
ImagePtr discPin() {
    return Image::render({10, 10}, 2, false, [](Context& c) {
        c.setFillColor(Color::redColor());
        c.fillEllipse({0, 0, 10, 10});
    });
}

}  // namespace

TEST(Compositor, RespectsFramesTransformsAlphaClippingCornersAndHiddenViews) {
    testing::VirtualTime time;
    auto root = box({0, 0, 100, 100}, Color::whiteColor());
    auto clip = box({10, 10, 40, 40}, Color::blueColor());
    clip->setClipsToBounds(true);
    clip->addSubview(box({30, 30, 40, 40}, Color::redColor()));  // half outside the clip
    root->addSubview(clip);
    auto faded = box({60, 10, 30, 30}, Color::blackColor());
    faded->setAlpha(0.5);
    root->addSubview(faded);
    auto hidden = box({60, 60, 30, 30}, Color::greenColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto round = box({10, 60, 30, 30}, Color::redColor());
    round->layer().setCornerRadius(15);
    root->addSubview(round);
    auto scaled = box({75, 75, 10, 10}, Color::blackColor());
    scaled->setTransform(AffineTransform::makeScale(2, 2));  // covers 70..90
    root->addSubview(scaled);

    const ImagePtr shot = snapshotView(*root, 1);
    struct Probe { int x, y; int r, g, b; };
    const Probe probes[] = {
        {15, 15, 0, 0, 255},     // clip view
        {45, 45, 255, 0, 0},     // red inside the clip
        {55, 55, 255, 255, 255}, // red outside the clip is cut
        {75, 20, 128, 128, 128}, // half black over white
        {75, 65, 255, 255, 255}, // hidden green
        {11, 61, 255, 255, 255}, // outside the rounded corner
        {25, 75, 255, 0, 0},     // inside the circle
        {72, 72, 0, 0, 0},       // the scaled box reaches out
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const auto c = shot->rgbaAt(p.x, p.y);
        EXPECT_NEAR(c.r, p.r, 2);
        EXPECT_NEAR(c.g, p.g, 2);
        EXPECT_NEAR(c.b, p.b, 2);
    }
}

namespace {

// A view over a screen that draws a rounded box in it, and says so or not.
class BoxPanel : public View {
public:
    BoxPanel(const Rect& frame, const Rect& box, bool told) : View(frame), box_(box), told_(told) {
        setBackgroundColor(Color::clearColor());
    }
    void draw(Context& context, const Rect&) override {
        context.setFillColor(Color::withWhite(0, 0.8));
        context.beginPath();
        context.addArc({box_.x + 6, box_.y + 6}, 6, 0, 6.2832, false);
        context.closePath();
        context.fillPath();
        context.fillRect({box_.x, box_.y + 6, box_.width, box_.height - 6});
    }
    std::optional<Rect> drawingExtent() const override { return told_ ? std::optional<Rect>(box_) : std::nullopt; }

private:
    Rect box_;
    bool told_;
};

}  // namespace

// A translucent view over the whole screen that draws a box in it (a loading panel fading) is
// composed through a picture of the pixels its drawing reaches, and shows as through a picture of
// the whole screen: the box between pixels, subviews beside it, a turned subview, the view turned.
TEST(Compositor, ATranslucentViewShowsTheSameThroughAPictureOfWhatItReaches) {
    testing::VirtualTime time;
    struct Case {
        const char* what;
        Rect box;
        Rect subview;
        bool turnedSubview = false;
        bool turned = false;
    };
    const Case cases[] = {
        {"the box on whole points", {20, 30, 40, 30}, {25, 40, 10, 10}},
        {"the box between pixels", {20.3, 30.7, 40.2, 29.9}, {25.25, 40.5, 10, 10}},
        {"a subview beside the box", {20, 30, 40, 30}, {2.5, 3.5, 10, 10}},
        {"a turned subview", {20, 30, 40, 30}, {65, 10, 10, 10}, true},
        {"the view turned", {20.3, 30.7, 40, 30}, {2.5, 3.5, 10, 10}, false, true},
    };
    const auto compose = [](const Case& c, bool told, double scale) {
        Window window({0, 0, 80, 80});
        window.addSubview(box({0, 0, 80, 80}, Color::orangeColor()));
        auto panel = std::make_shared<BoxPanel>(Rect{0, 0, 80, 80}, c.box, told);
        auto sub = box(c.subview, Color::blueColor());
        if (c.turnedSubview) sub->setTransform(AffineTransform::makeRotation(0.5));
        panel->addSubview(sub);
        if (c.turned) panel->setTransform(AffineTransform::makeRotation(0.3));
        panel->setAlpha(0.6);
        window.addSubview(panel);
        return composeScreen(window, scale);
    };
    for (const Case& c : cases)
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
            EXPECT_TRUE(samePixels(compose(c, true, scale), compose(c, false, scale)));
        }
}

TEST(Compositor, SnapshotOfAViewKeepsUnpaintedPartsTransparentAndDrawsAnimationsAsShown) {
    testing::VirtualTime time;
    auto root = View::make({0, 0, 40, 40});
    auto mover = box({0, 0, 10, 10}, Color::redColor());
    root->addSubview(mover);
    View::animate(1, 0, AnimationOptionCurveLinear, [&] { mover->setFrame({30, 0, 10, 10}); });
    time.advance(0.5);
    const ImagePtr shot = snapshotView(*root, 2);
    EXPECT_EQ(shot->rgbaAt(70, 70).a, 0);
    EXPECT_EQ(shot->rgbaAt(35, 10).r, 255);  // halfway: x 15..25 points
    EXPECT_EQ(shot->rgbaAt(5, 10).a, 0);
}

}  // namespace ui

namespace ui {

TEST(Compositor, TheStatusBarShowsTheActivityMarkOnlyWhileTheNetworkIsBusy) {
    testing::VirtualTime time;
    Window window({0, 0, 320, 568});
    window.setBackgroundColor(Color::whiteColor());
    Application& app = showPlainStatusBar();
    auto inkAround = [&] {
        const ImagePtr shot = composeScreen(window, 1);
        int dark = 0;
        for (int y = 4; y <= 18; ++y)
            for (int x = 7; x <= 21; ++x) dark += shot->rgbaAt(x, y).r < 128;
        return dark;
    };
    EXPECT_EQ(inkAround(), 0);
    app.setNetworkActivityIndicatorVisible(true);
    EXPECT_GT(inkAround(), 10);
    app.setNetworkActivityIndicatorVisible(false);
}

// The status bar's picture is kept between frames: it must still change with the minute,
// the style and the screen's width, and come back as it was.
TEST(Compositor, TheStatusBarFollowsTheMinuteTheStyleAndTheWidth) {
    testing::VirtualTime time;
    Window window({0, 0, 320, 568});
    window.setBackgroundColor(Color::whiteColor());
    Application& app = showPlainStatusBar();
    // The bar's pixels as text, so that a failure shows which picture differs.
    auto bar = [&](double scale = 1) {
        const ImagePtr shot = composeScreen(window, scale);
        std::string pixels;
        for (int y = 0; y < int(20 * scale); ++y)
            for (int x = 0; x < shot->pixelWidth(); ++x) {
                const Image::Rgba p = shot->rgbaAt(x, y);
                pixels += char(p.r < 128 ? '#' : '.');
            }
        return pixels;
    };
    const std::string first = bar();
    EXPECT_EQ(bar(), first);
    time.advance(60);
    const std::string nextMinute = bar();
    EXPECT_NE(nextMinute, first);
    app.setStatusBarStyle(StatusBarStyle::LightContent);
    EXPECT_NE(bar(), nextMinute);
    app.setStatusBarStyle(StatusBarStyle::Default);
    EXPECT_EQ(bar(), nextMinute);
    window.setFrame({0, 0, 300, 568});
    const std::string narrower = bar();
    EXPECT_EQ(narrower[11 * 300 + 280], '#');  // the battery, 20 points from the right edge
}

// Thousands of pins off the screen must not each be drawn; what reaches the screen still is.
TEST(Compositor, ViewsWhoseDrawingCannotReachTheScreenAreNotDrawn) {
    testing::VirtualTime time;
    Window window({0, 0, 100, 100});
    auto root = View::make({0, 0, 100, 100});
    window.addSubview(root);
    struct Case {
        const char* what;
        Rect frame;
        bool masks, shadow, child, turned;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", {10, 10, 20, 20}, false, false, false, false, true},
        {"across the edge", {90, 90, 20, 20}, false, false, false, false, true},
        {"right of the window", {100, 10, 20, 20}, false, false, false, false, false},
        {"above the window", {10, -20, 20, 20}, false, false, false, false, false},
        {"turned into sight", {-17, 20, 4, 60}, false, false, false, true, true},
        {"its shadow falls inside", {-20, 10, 20, 20}, false, true, false, false, true},
        {"its subview reaches inside", {-20, 10, 20, 20}, false, false, true, false, true},
        {"its masked subview stays outside", {-20, 10, 20, 20}, true, false, true, false, false},
    };
    std::vector<std::shared_ptr<CountedDrawingView>> views;
    for (const Case& c : cases) {
        auto view = std::make_shared<CountedDrawingView>(c.frame);
        view->setClipsToBounds(c.masks);
        if (c.shadow) {
            view->layer().setShadowOpacity(1);
            view->layer().setShadowOffset({30, 0});
        }
        if (c.child) view->addSubview(box({25, 0, 10, 10}, Color::redColor()));
        if (c.turned) view->setTransform(AffineTransform::makeRotation(M_PI / 2));
        root->addSubview(view);
        views.push_back(view);
    }
    composeScreen(window, 1);
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(views[i]->draws, cases[i].drawn ? 1 : 0);
    }
}

// Pins by the thousand lie on one another: one that the markers drawn after it hide wholly is not
// drawn, and nothing of it is missed.
TEST(Compositor, AMarkerWhollyUnderMarkersDrawnAfterItIsNotDrawn) {
    testing::VirtualTime time;
    const ImagePtr square = squarePin();
    const ImagePtr disc = discPin();
    const ImagePtr faint = Image::withColor(Color::greenColor().withAlphaComponent(0.5), {10, 10}, 2);
    // The map cut on whole pixels, off the window's edges; and cut between pixels (its left edge
    // at 2.5 pixels), as a screen sliding in is.
    static constexpr Rect kCutOnPixels{1.5, 4, 77, 30}, kCutBetweenPixels{1.25, 4, 77, 30};
    // The map over the whole window: a pin may lie across the picture's edges.
    static constexpr Rect kWholeWindow{0, 0, 80, 40};
    struct Case {
        const char* what;
        Rect under;
        Rect over;
        ImagePtr top;
        bool drawn;
        Rect map = kCutOnPixels;
    };
    const Case cases[] = {
        {"the same pixels", {10, 10, 10, 10}, {10, 10, 10, 10}, square, false},
        {"a pixel beside", {10, 10, 10, 10}, {10.5, 10, 10, 10}, square, true},
        {"between pixels, on the same ones", {10.2, 10.2, 10, 10}, {10.1, 10.1, 10, 10}, square, false},
        {"under a round one", {10, 10, 10, 10}, {10, 10, 10, 10}, disc, true},
        {"under a see-through one", {10, 10, 10, 10}, {10, 10, 10, 10}, faint, true},
        {"its rest off the window", {-5, 10, 10, 10}, {0, 10, 5, 10}, square, false},
        {"its rest above the map's cut", {10, -3, 10, 10}, {10, 0, 10, 7}, square, false},
        {"its rest right of the map's cut", {75, 10, 10, 10}, {75, 10, 5, 10}, square, false},
        {"a row of it below the one over it", {10, 0, 10, 10}, {10, 0, 10, 9.5}, square, true},
        {"the same pixels, across a word of the bitmap", {28, 10, 10, 10}, {28, 10, 10, 10}, square, false},
        {"a pixel beside, across a word of the bitmap", {28, 10, 10, 10}, {28.5, 10, 10, 10}, square, true},
        {"the same pixels, the map cut between pixels", {10, 10, 10, 10}, {10, 10, 10, 10}, square, false,
         kCutBetweenPixels},
        // On the pixel the cut halves, what is under the one over it shows through.
        {"the same pixels on the map's edge cut between pixels", {-0.25, 10, 10, 10}, {-0.25, 10, 10, 10}, square,
         true, kCutBetweenPixels},
        // Alone at the picture's edges, a pixel of it on the picture or none.
        {"a column on the picture's right edge", {79.5, 10, 10, 10}, {10, 10, 10, 10}, square, true, kWholeWindow},
        {"a row on the picture's bottom edge", {30, 39.5, 10, 10}, {10, 10, 10, 10}, square, true, kWholeWindow},
        {"a column on the picture's left edge", {-9.5, 10, 10, 10}, {30, 10, 10, 10}, square, true, kWholeWindow},
        {"a row on the picture's top edge", {30, -9.5, 10, 10}, {10, 10, 10, 10}, square, true, kWholeWindow},
        {"right of the picture", {80, 10, 10, 10}, {10, 10, 10, 10}, square, false, kWholeWindow},
        {"below the picture", {30, 40, 10, 10}, {10, 10, 10, 10}, square, false, kWholeWindow},
        {"left of the picture", {-10, 10, 10, 10}, {30, 10, 10, 10}, square, false, kWholeWindow},
        {"above the picture", {30, -10, 10, 10}, {10, 10, 10, 10}, square, false, kWholeWindow},
    };
    const auto compose = [&](const Case& c, bool told, bool withUnder, int* underDraws) {
        Window window({0, 0, 80, 40});
        auto map = View::make(c.map);
        map->setClipsToBounds(true);
        window.addSubview(map);
        auto under = std::make_shared<MarkerView>(c.under, square, told);
        if (withUnder) map->addSubview(under);
        map->addSubview(std::make_shared<MarkerView>(c.over, c.top, told));
        ImagePtr picture = composeScreen(window, 2);
        if (underDraws) *underDraws = under->draws;
        return picture;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int draws = -1;
        const ImagePtr shown = compose(c, true, true, &draws);
        EXPECT_EQ(draws, c.drawn ? 1 : 0);
        // Left out, it is missed nowhere; drawn, it is drawn as any view is.
        EXPECT_TRUE(samePixels(shown, c.drawn ? compose(c, false, true, nullptr) : compose(c, true, false, nullptr)));
    }
}


// The subviews are read in place: a marker under others is neither drawn nor held (thousands of
// pins, their counts touched twice a composition). A drawing that changes the tree ends that
// reading: the views still after it are drawn from the tree as it is then, none that left it.
TEST(Compositor, SubviewsAreReadInPlaceAndADrawingThatChangesTheTreeEndsIt) {
    testing::VirtualTime time;
    const ImagePtr square = squarePin();
    Window window({0, 0, 80, 40});
    auto map = View::make({0, 0, 80, 40});
    map->setClipsToBounds(true);
    window.addSubview(map);
    std::weak_ptr<View> under;
    {
        auto made = std::make_shared<MarkerView>(Rect{10, 10, 10, 10}, square, true);
        under = made;
        map->addSubview(made);
    }
    auto over = std::make_shared<MarkerView>(Rect{10, 10, 10, 10}, square, true);
    long heldUnder = -1;
    over->whenDrawn = [&] { heldUnder = under.use_count(); };
    map->addSubview(over);
    composeScreen(window, 2);
    EXPECT_EQ(over->draws, 1);
    EXPECT_EQ(heldUnder, 1) << "held by the composition";   // by its superview alone

    // A drawing that takes the views after it off the tree (the last hold on one of them) and puts
    // another in.
    auto changing = std::make_shared<CountedDrawingView>(Rect{40, 10, 10, 10});
    std::weak_ptr<View> leaving;
    {
        auto made = std::make_shared<CountedDrawingView>(Rect{50, 10, 10, 10});
        leaving = made;
        map->addSubview(changing);
        map->addSubview(made);
    }
    auto staying = std::make_shared<CountedDrawingView>(Rect{60, 10, 10, 10});
    map->addSubview(staying);
    auto coming = std::make_shared<CountedDrawingView>(Rect{70, 10, 10, 10});
    struct Changer : View {
        using View::View;
        std::function<void()> onDraw;
        void draw(Context&, const Rect&) override { onDraw(); }
    };
    auto changer = std::make_shared<Changer>(Rect{30, 10, 10, 10});
    changer->onDraw = [&] {
        if (auto view = leaving.lock()) view->removeFromSuperview();
        if (!coming->superview()) map->addSubview(coming);
    };
    map->insertSubview(changer, map->subviews().size() - 3);
    composeScreen(window, 2);
    EXPECT_TRUE(leaving.expired());
    EXPECT_EQ(changing->draws, 1);
    EXPECT_EQ(staying->draws, 1);
    EXPECT_EQ(coming->draws, 1);
}

// A drawing that takes its own view away, or that and the one after it, leaves the views after
// them drawn in the same frame: the list moved up under the reading in place.
TEST(Compositor, AViewTakingItselfAwayWhileItIsDrawnLeavesTheViewsAfterItDrawn) {
    testing::VirtualTime time;
    const ImagePtr square = squarePin();
    struct Case {
        const char* what;
        bool pins;   // told the compositor as markers, or drawn as any view
        bool takesTheNext;
    };
    const Case cases[] = {
        {"a view", false, false},
        {"a view and the one after it", false, true},
        {"a pin among pins", true, false},
        {"a pin and the pin after it", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window window({0, 0, 80, 40});
        auto map = View::make({0, 0, 80, 40});
        window.addSubview(map);
        std::vector<std::shared_ptr<MarkerView>> views;
        for (int k = 0; k < 5; ++k) {
            views.push_back(std::make_shared<MarkerView>(Rect{k * 15.0, 10, 10, 10}, square, c.pins));
            map->addSubview(views.back());
        }
        views[1]->whenDrawn = [&] {
            views[1]->removeFromSuperview();
            if (c.takesTheNext) views[2]->removeFromSuperview();
        };
        composeScreen(window, 2);
        std::vector<int> draws;
        for (const auto& view : views) draws.push_back(view->draws);
        EXPECT_EQ(draws, (std::vector<int>{1, 1, c.takesTheNext ? 0 : 1, 1, 1}));
    }
}

// Where the markers over them cover every pixel of wide bands of rows, those under them are told
// hidden by the bands; a single row left open inside a band shows what lies under it.
TEST(Compositor, AMarkerUnderARowLeftOpenAmongCoveredRowsIsDrawn) {
    testing::VirtualTime time;
    const ImagePtr square = squarePin();
    const auto compose = [&](bool told, std::shared_ptr<MarkerView>* acrossTheGap, std::shared_ptr<MarkerView>* covered) {
        Window window({0, 0, 80, 40});
        auto map = View::make({0, 0, 80, 40});
        map->setClipsToBounds(true);
        window.addSubview(map);
        *acrossTheGap = std::make_shared<MarkerView>(Rect{30, 18, 10, 10}, square, told);
        *covered = std::make_shared<MarkerView>(Rect{50, 2, 10, 10}, square, told);
        map->addSubview(*acrossTheGap);
        map->addSubview(*covered);
        // Over them, the whole map but pixel row 43, the middle of a band of 8 rows.
        for (int x = 0; x < 80; x += 10) {
            map->addSubview(std::make_shared<MarkerView>(Rect{double(x), 0, 10, 21.5}, square, told));
            map->addSubview(std::make_shared<MarkerView>(Rect{double(x), 22, 10, 18}, square, told));
        }
        return composeScreen(window, 2);
    };
    std::shared_ptr<MarkerView> acrossTheGap, covered, untoldAcross, untoldCovered;
    const ImagePtr shown = compose(true, &acrossTheGap, &covered);
    EXPECT_EQ(acrossTheGap->draws, 1);
    EXPECT_EQ(covered->draws, 0);
    EXPECT_TRUE(samePixels(shown, compose(false, &untoldAcross, &untoldCovered)));
}

namespace {

// The screen with `map`'s markers made anew as they show now: composed without anything kept
// from an earlier composition.
ImagePtr composedAfresh(const View& map) {
    Window window({0, 0, 80, 40});
    auto copy = View::make(map.frame());
    copy->setClipsToBounds(true);
    window.addSubview(copy);
    for (const auto& sub : map.subviews()) {
        const auto& marker = static_cast<const MarkerView&>(*sub);
        const LayerState s = marker.layer().presentation();
        auto twin = std::make_shared<MarkerView>(Rect{}, marker.image(), true);
        twin->setBounds(s.bounds);
        twin->setCenter(s.position);
        twin->setHidden(marker.isHidden());
        twin->layer().setShadowOpacity(marker.layer().shadowOpacity());
        copy->addSubview(twin);
    }
    return composeScreen(window, 2);
}

}  // namespace

// What the compositor keeps of the markers between compositions follows them: a pin moved, added,
// taken away, hidden, shown again, falling (among the others, or on top of them all, as pins are
// added), landed, brought to the front or given a shadow, the map under them moved or cut
// smaller, or nothing changed at all, shows as a screen made anew with the pins as they are then.
TEST(Compositor, WhatIsKeptOfTheMarkersFollowsTheirChanges) {
    testing::VirtualTime time;
    const ImagePtr square = squarePin();
    const ImagePtr disc = discPin();
    Window window({0, 0, 80, 40});
    auto map = View::make({0, 0, 80, 40});
    map->setClipsToBounds(true);
    window.addSubview(map);
    // Rows of pins lying half on one another, so that some hide others wholly.
    std::vector<std::shared_ptr<MarkerView>> pins;
    for (int i = 0; i < 40; ++i) {
        const Rect frame{double(i % 10) * 7, double(i / 10) * 6 + (i % 3) * 2, 10, 10};
        pins.push_back(std::make_shared<MarkerView>(frame, i % 4 == 0 ? disc : square, true));
        map->addSubview(pins.back());
    }
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"moved", [&] { pins[12]->setFrame({40.5, 20, 10, 10}); }},
        {"added under others", [&] { map->insertSubview(std::make_shared<MarkerView>(Rect{3, 3, 10, 10}, disc, true), 1); }},
        {"added on top", [&] { map->addSubview(std::make_shared<MarkerView>(Rect{30, 12, 10, 10}, disc, true)); }},
        {"taken away", [&] { pins[25]->removeFromSuperview(); }},
        {"hidden", [&] { pins[33]->setHidden(true); }},
        {"shown again", [&] { pins[33]->setHidden(false); }},
        {"falling", [&] {
             const Rect landing = pins[5]->frame();
             pins[5]->setFrame({landing.x, 0, 10, 10});
             View::animate(1, [&] { pins[5]->setFrame(landing); });
             time.advance(0.4);
         }},
        {"still falling", [&] { time.advance(0.3); }},
        {"landed", [&] { time.advance(1); }},
        {"brought to the front", [&] { map->bringSubviewToFront(pins[0].get()); }},
        {"sent to the back", [&] { map->sendSubviewToBack(pins[39].get()); }},
        {"given a shadow", [&] { pins[20]->layer().setShadowOpacity(1); }},
        {"added on top, falling over those at rest", [&] {
             auto dropped = std::make_shared<MarkerView>(Rect{14, 0, 10, 10}, square, true);
             map->addSubview(dropped);
             View::animate(1, [&] { dropped->setFrame({14, 13, 10, 10}); });
             time.advance(0.3);
         }},
        {"still falling over those at rest", [&] { time.advance(0.3); }},
        {"landed on those at rest", [&] { time.advance(1); }},
        {"nothing", [] {}},
        {"the map moved", [&] { map->setFrame({3, 2, 80, 40}); }},
        {"nothing after the map moved", [] {}},
        {"the map cut smaller", [&] { map->setFrame({3, 2, 50, 27}); }},
        {"a pin moved on the map cut smaller", [&] { pins[30]->setFrame({1, 1, 10, 10}); }},
    };
    composeScreen(window, 2);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_TRUE(samePixels(composeScreen(window, 2), composedAfresh(*map)));
    }
}

}  // namespace ui
