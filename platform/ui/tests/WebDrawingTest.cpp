// Pages drawn a tile at a time on the drawing worker: a frame lays the tiles that are drawn and
// never draws a page itself, so it costs the main thread little whatever the page holds; tiles
// agree with the page drawn whole; rounded clips cut only their corners, and text inside a hundred
// of them costs what it costs inside one; a page laid out again shows as it was until it is drawn
// anew; a page is told finished once its first screen is drawn, or after its wait; and the work of
// a page that went goes too.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PageLaidOutHere.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "web/PageDrawing.h"
#include "web/PageTiles.h"
#include "web/TileBudget.h"
#include "web/TileWorker.h"
#include "web/WebDocumentView.h"

namespace ui {
namespace {

using testing::kBook;
using testing::layOut;
using testing::repeated;
using web::PageTiles;

// The part of the page at `area` drawn at `scale` by `draw` (given the context, page coordinates).
ImagePtr pictureOf(const Rect& area, double scale, const std::function<void(cairo_t*)>& draw) {
    return Image::render(area.size(), scale, false, [&](Context& c) {
        cairo_translate(c.cairo(), -area.x, -area.y);
        draw(c.cairo());
    });
}

// Pixels neither white nor clear: the page's ink.
int inkIn(const Image& image) {
    int ink = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const Image::Rgba p = image.rgbaAt(x, y);
            ink += p.a > 0 && (p.r < 200 || p.g < 200 || p.b < 200);
        }
    return ink;
}

// What drawing `area` of `drawing` at `scale` costs this thread, in milliseconds, and the picture:
// the least of a few draws after the first (which indexes the picture), whatever else the machine
// did meanwhile.
std::pair<double, ImagePtr> costOfDrawing(const web::PageDrawing& drawing, const Rect& area, double scale) {
    double cost = 1e9;
    ImagePtr shown = pictureOf(area, scale, [&](cairo_t* cr) {
        drawing.draw(cr, area);
        for (int i = 0; i < 3; ++i) {
            const double start = testing::threadMilliseconds();
            drawing.draw(cr, area);
            cost = std::min(cost, testing::threadMilliseconds() - start);
        }
    });
    return {cost, std::move(shown)};
}

bool waitFor(foundation::RunLoop& loop, const std::function<bool()>& done) {
    return foundation::testsupport::runInRealTime(loop, done, testkit::seconds());
}

// Pixels of `tiled` that differ from those of `whole` `rows` further down by more than a few
// shades: the edge of a curve laid on another part of the tiles' grid is shaded a few steps apart.
int differingPixels(const Image& tiled, const Image& whole, int rows) {
    int differing = 0;
    for (int y = 0; y < tiled.pixelHeight(); ++y)
        for (int x = 0; x < tiled.pixelWidth(); ++x) {
            const Image::Rgba a = tiled.rgbaAt(x, y), b = whole.rgbaAt(x, y + rows);
            differing += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)}) > 16;
        }
    return differing;
}

TEST(WebDrawing, TilesLayThePageAsItIsDrawnWhole) {
    // Tiles against the page drawn whole, whatever a tile costs: under ThreadSanitizer, on a
    // loaded machine, this page's first tiles passed a tile's time and went plain.
    const testing::ScopedTileBudget unbounded(600);
    testing::VirtualTime time;
    const ImagePtr dot = Image::render({6, 6}, 1, false, [](Context& c) {
        c.setFillColor(Color::withRGB255(200, 30, 90));
        c.fillRect({0, 0, 3, 3});
    });
    auto pictures = std::make_shared<web::DecodedPictures>();
    pictures->set(kBook + "dot.png", dot);
    // Dashed and dotted outlines across many tiles, rounded and square, their sides alike or not:
    // each tile strokes only the stretch of them near it, its dashes where the whole outline's are.
    const auto drawn = layOut(
        testing::page("<h1 style=\"border-bottom:3px dashed #369\">第一章 <i>Lorem</i> <u>ipsum</u></h1>"
                      "<div style=\"height:500px;border:2px dotted #a33;border-radius:24px\"></div>"
                      "<div style=\"height:300px;border-style:dashed dotted;border-width:5px 1px;border-color:#393\"></div>"
                      "<ul><li>圆点</li><li style=\"list-style:circle\">空心</li><li style=\"list-style:square\">方块</li></ul>"
                      "<div style=\"background:#fe9 url(dot.png);border:2px solid #933;border-radius:14px;padding:9px\">"
                      "背景与边框 <b>bold</b> <s>gone</s></div>"
                      "<div style=\"overflow:hidden;border-radius:40px;background:#cdf\"><div style=\"overflow:hidden;"
                      "border-radius:50%;background:#8a6;margin:6px\">" +
                      repeated("<p>圆角之内的字，一行又一行。</p>", 12) +
                      "</div></div><table border=\"1\"><tr><td>甲</td><td>乙</td></tr></table>" +
                      repeated("<p>床前明月光，疑是地上霜。</p>", 30)),
        pictures);
    ASSERT_GT(drawn.height, 1800);
    for (const double scale : {1.0, 1.5, 2.0}) {
        const Rect page{0, 0, 320, double(drawn.height)};
        const ImagePtr whole = pictureOf(page, scale, [&](cairo_t* cr) { drawn.drawing->draw(cr, page); });
        // From the top, a tile's height and a half, and from a top that is no row of tiles.
        for (const double top : {0.0, 38.0, 300.0}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", from " + std::to_string(top));
            const Rect area{0, top, 320, 568};
            PageTiles tiles(nullptr);
            tiles.want(PageTiles::Asker::Frame, drawn.drawing, scale, area);
            ASSERT_TRUE(waitFor(time.loop(), [&] { return tiles.coverage(*drawn.drawing, scale, area).isWhole(); }));
            const ImagePtr tiled = pictureOf(area, scale, [&](cairo_t* cr) { tiles.lay(cr, *drawn.drawing, scale, area); });
            EXPECT_GT(inkIn(*tiled), 1000);
            // Cairo shades a shape crossing the edge of what it draws apart from the same shape
            // drawn whole: a few pixels where the tiles' edges fall.
            EXPECT_LE(differingPixels(*tiled, *whole, int(top * scale)), 12);
        }
    }
}

TEST(WebDrawing, RoundedClipsCutOnlyTheirCorners) {
    // A disc, the lens where two discs overlap, and a square beside them that no clip holds.
    const auto drawn = layOut(
        "<div style=\"position:absolute;left:0;top:0;width:200px;height:200px;overflow:hidden;border-radius:100px\">"
        "<div style=\"width:200px;height:200px;background:#f00\"></div></div>"
        "<div style=\"position:absolute;left:0;top:220px;width:200px;height:200px;overflow:hidden;border-radius:100px\">"
        "<div style=\"margin-left:100px;width:200px;height:200px;overflow:hidden;border-radius:100px\">"
        "<div style=\"width:200px;height:200px;background:#00f\"></div></div></div>"
        "<div style=\"position:absolute;left:220px;top:0;width:80px;height:80px;background:#0f0\"></div>");
    const ImagePtr shown = pictureOf({0, 0, 320, 568}, 1, [&](cairo_t* cr) { drawn.drawing->draw(cr, {0, 0, 320, 568}); });
    struct Spot {
        int x, y;
        uint32_t pixel;
    };
    const Spot spots[] = {
        {100, 100, 0xffff0000}, {100, 2, 0xffff0000}, {32, 32, 0xffff0000},   // inside the disc
        {5, 5, 0}, {20, 20, 0}, {195, 195, 0},                                // its corners, cut
        {150, 320, 0xff0000ff},                                               // the lens
        {60, 320, 0}, {250, 320, 0}, {150, 228, 0},                           // either disc alone
        {260, 40, 0xff00ff00}, {221, 1, 0xff00ff00}, {298, 78, 0xff00ff00},   // the square, whole
    };
    for (const Spot& spot : spots) EXPECT_EQ(shown->pixel(spot.x, spot.y), spot.pixel) << spot.x << "," << spot.y;
}

// The mend: a frame draws no paint itself. Scrolled past what was drawn ahead, it shows the view's
// background, and the page there once its tiles came.
TEST(WebDrawing, AFrameLaysOnlyTilesAlreadyDrawn) {
    testing::WebWindow s;
    s.web->loadHTMLString(testing::page(testing::chineseParagraphs(300)), foundation::Url::parse(kBook + "p.xhtml"));
    ASSERT_TRUE(testing::settle(*s.web, s.time.loop()));
    EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
    s.web->scrollView().setContentOffset({0, 6 * 568});
    EXPECT_EQ(inkIn(*snapshotView(*s.web, 2, true)), 0);
    EXPECT_TRUE(s.web->isDrawing());
    ASSERT_TRUE(waitFor(s.time.loop(), [&] { return !s.web->isDrawing(); }));
    EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
}

TEST(WebDrawing, APageIsToldFinishedOnceItsFirstScreenIsDrawn) {
    struct Delegate final : WebViewDelegate {
        void webViewDidFinishLoad(WebView& web) override {
            ++finished;
            drawingWhenFinished = web.isDrawing();
        }
        int finished = 0;
        bool drawingWhenFinished = true;
    };
    testing::WebWindow s;
    auto delegate = std::make_shared<Delegate>();
    s.web->setDelegate(delegate);
    s.web->loadHTMLString(testing::page(testing::chineseParagraphs(40)), foundation::Url::parse(kBook + "p.xhtml"));
    ASSERT_TRUE(waitFor(s.time.loop(), [&] { return delegate->finished > 0; }));
    EXPECT_FALSE(delegate->drawingWhenFinished);
    EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
}

TEST(WebDrawing, APageLaidOutAgainShowsAsItWasUntilDrawnAnew) {
    testing::WebWindow s;
    s.web->loadHTMLString(testing::page(testing::chineseParagraphs(40)), foundation::Url::parse(kBook + "p.xhtml"));
    ASSERT_TRUE(testing::settle(*s.web, s.time.loop()));
    const double height = s.web->contentHeight();
    s.web->setFrame({0, 0, 200, 568});
    ASSERT_TRUE(waitFor(s.time.loop(), [&] {
        s.web->layoutIfNeeded();
        return s.web->contentHeight() != height;
    }));
    // The new layout's tiles are asked for by this frame: it lays the earlier ones.
    EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
    ASSERT_TRUE(testing::settle(*s.web, s.time.loop()));
    EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
}

TEST(WebDrawing, ACostlyPageIsShownAfterItsWaitAndTakesItsDrawingWithItWhenItGoes) {
    // Its tiles may take what they cost: a tile under way when the page goes is one of them.
    const testing::ScopedTileBudget unbounded(600);
    testing::WebWindow s;
    // The work of pages before is gone, so what is under way is this page's.
    ASSERT_TRUE(waitFor(s.time.loop(), [] { return web::tilesBeingDrawn() == 0; }));
    // Boxes taller than the screen, one over another: every tile of the first screen costs the
    // worker all of them.
    s.web->loadHTMLString(testing::page(testing::stackedBoxes(3000, 0, 3000)), foundation::Url::parse(kBook + "p.xhtml"));
    // Laid out, its first screen asked of the worker.
    ASSERT_TRUE(waitFor(s.time.loop(), [] { return web::tilesBeingDrawn() > 0; }));
    EXPECT_TRUE(s.web->isLoading());
    s.time.advance(web::WebDocumentView::kMostSecondsUndrawn);
    EXPECT_FALSE(s.web->isLoading());
    EXPECT_TRUE(s.web->isDrawing());
    snapshotView(*s.window, 2, true);   // lays what is drawn; draws nothing of the page itself
    s.web->removeFromSuperview();
    s.web.reset();
    // A tile under way stops at its next paint; those not started are never drawn.
    const size_t drawnWhenGone = web::tilesDrawn();
    ASSERT_TRUE(waitFor(s.time.loop(), [] { return web::tilesBeingDrawn() == 0; }));
    EXPECT_LE(web::tilesDrawn() - drawnWhenGone, 1u);
}

// The mend: a frame costs the main thread what laying the tiles in sight costs, whatever the page
// holds. Pages whose drawing is costly beside an ordinary chapter, each frame on the main thread's
// own CPU clock: the first screen once the page is shown, drawn or not, then as its tiles came,
// then screens further down.
TEST(WebDrawing, AFrameCostsTheMainThreadLittleWhateverThePageHolds) {
    struct Case {
        const char* name;
        std::string body;
        bool drawnSoon;   // the worker draws its first screen within moments: its frame is seen too
    };
    const Case cases[] = {
        {"an ordinary chapter of 40,000 characters", testing::chineseParagraphs(420), true},
        {"99 rounded clips nested around 6,000 words", testing::insideRoundedClips(99, "9px", testing::latinWords(6000)), true},
        {"10,000 boxes at one place", testing::stackedBoxes(10000, 0), false},
        {"2,000 boxes spread down the page", testing::stackedBoxes(2000, 20), true},
    };
    // Laying a screen of tiles costs a millisecond or two, a sanitized build's too; drawing these
    // pages on the main thread cost it a hundred times that, and seconds for some.
    constexpr double kMostMilliseconds = 50;
    ImagePtr screen;   // drawn over frame after frame, as a window's host does
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WebWindow s;
        screen = composeScreen(*s.window, 2, std::move(screen));
        // The work of the page before is gone, so what is under way is this page's.
        ASSERT_TRUE(waitFor(s.time.loop(), [] { return web::tilesBeingDrawn() == 0; }));
        s.web->loadHTMLString(testing::page(c.body), foundation::Url::parse(kBook + "p.xhtml"));
        ASSERT_TRUE(waitFor(s.time.loop(), [&] { return !s.web->isLoading() || web::tilesBeingDrawn() > 0; }));
        s.time.advance(web::WebDocumentView::kMostSecondsUndrawn);
        ASSERT_FALSE(s.web->isLoading());
        double longest = 0;
        const auto frame = [&] {
            const double start = testing::threadMilliseconds();
            screen = composeScreen(*s.window, 2, std::move(screen));
            longest = std::max(longest, testing::threadMilliseconds() - start);
        };
        frame();
        if (c.drawnSoon) {
            ASSERT_TRUE(waitFor(s.time.loop(), [&] { return !s.web->isDrawing(); }));
            frame();
            EXPECT_GT(inkIn(*snapshotView(*s.web, 2, true)), 1000);
        }
        for (int down = 1; down <= 3; ++down) {
            s.web->scrollView().setContentOffset({0, std::min(down * 568.0, s.web->scrollView().maximumContentOffset().y)});
            frame();
        }
        EXPECT_LT(longest, kMostMilliseconds);
        s.web->removeFromSuperview();
        s.web.reset();
    }
}

// The mend: each clip is set once for the paints inside it, so text costs the same to draw inside
// one rounded clip or inside a hundred. Every paint set the whole chain of clips again, each rounded
// one a mask: a hundred masks a word.
TEST(WebDrawing, TextCostsAsMuchInsideAHundredRoundedClipsAsInsideOne) {
    const Rect screen{0, 0, 320, 568};
    const auto drawingCost = [&](int depth) {
        const auto drawn = layOut(testing::page(testing::insideRoundedClips(depth, "9px", testing::latinWords(6000))));
        const auto [cost, shown] = costOfDrawing(*drawn.drawing, screen, 2);
        EXPECT_GT(inkIn(*shown), 10000) << depth;
        return cost;
    };
    const double inOne = drawingCost(1), inAHundred = drawingCost(99);
    EXPECT_LT(inAHundred, 3 * inOne + 20) << inOne;
}

// The mend: a dashed or dotted outline is stroked only near the part drawn. Cairo's dasher walks
// an outline a dash at a time, however little of it is drawn: ten boxes a million pixels tall
// with dotted borders cost each screen their four million dots.
TEST(WebDrawing, ADottedBorderCostsWhatThePartDrawnHoldsHoweverLongItIs) {
    const Rect screen{0, 0, 320, 568};
    for (const double scale : {1.0, 1.5, 2.0}) {
        const auto drawingCost = [&](int height) {
            std::string boxes;
            for (int i = 0; i < 10; ++i)
                boxes += "<div style=\"position:absolute;top:0;left:" + std::to_string(i * 10) + "px;width:200px;height:" +
                         std::to_string(height) + "px;border:1px dotted #345;border-radius:9px\"></div>";
            const auto drawn = layOut(testing::page(boxes));
            const auto [cost, shown] = costOfDrawing(*drawn.drawing, screen, scale);
            EXPECT_GT(inkIn(*shown), 100) << height;
            return cost;
        };
        const double screenTall = drawingCost(568), millionTall = drawingCost(1'000'000);
        EXPECT_LT(millionTall, 3 * screenTall + 5) << "at scale " << scale << ": " << screenTall << " ms for a screen";
    }
}

// The drawing worker's clock, which stalls by a second after its third reading once set, as the
// thread clock of a guest beside busy loops counts a stall: the worker reads it as a tile starts,
// to set the tile's deadline and before each paint, so the stall falls before the first tile's
// first paint.
std::atomic<int> stallingClockReadings{0};
double clockThatStallsOnce() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9 + (stallingClockReadings.fetch_add(1) >= 2 ? 1.0 : 0.0);
}

class ScopedStallingTileClock {
public:
    ScopedStallingTileClock() : before_((stallingClockReadings = 0, web::setTileClock(clockThatStallsOnce))) {}
    ~ScopedStallingTileClock() { web::setTileClock(before_); }
    ScopedStallingTileClock(const ScopedStallingTileClock&) = delete;
    ScopedStallingTileClock& operator=(const ScopedStallingTileClock&) = delete;

private:
    web::TileClock before_;
};

// The mend: a tile that runs out of its time is drawn again before its page is drawn plainly.
// The worker's clock stalls once, as a loaded machine's does: the page's next tiles, text and
// bands of colour, are drawn whole all the same.
TEST(WebDrawing, AStallOfTheWorkersClockDrawsNoPagePlainly) {
    const testing::LoggedLines plainly("drawn plainly"), again("drawn once more");
    testing::WebWindow s;
    s.web->loadHTMLString(
        testing::page(repeated("<p>床前明月光，疑是地上霜。</p><div style=\"height:100px;background:#f00\"></div>", 60)),
        foundation::Url::parse(kBook + "p.xhtml"));
    ASSERT_TRUE(testing::settle(*s.web, s.time.loop()));
    // The tiles drawn ahead are done, so that the next tile drawn is one of those asked for below.
    ASSERT_TRUE(waitFor(s.time.loop(), [] { return web::tilesBeingDrawn() == 0; }));
    const ScopedStallingTileClock stalls;
    s.web->scrollView().setContentOffset({0, 6 * 568});
    snapshotView(*s.web, 2, true);   // asks for the tiles there
    ASSERT_TRUE(waitFor(s.time.loop(), [&] { return !s.web->isDrawing(); }));
    const ImagePtr shown = snapshotView(*s.web, 2, true);
    int red = 0;
    for (int y = 0; y < shown->pixelHeight(); ++y) {
        const Image::Rgba p = shown->rgbaAt(300, y);
        red += p.r > 240 && p.g < 20 && p.b < 20;
    }
    EXPECT_GT(red, 500);
    EXPECT_EQ(plainly.lines, std::vector<std::string>{});
    EXPECT_EQ(again.lines.size(), 1u);   // the stall fell on a tile
}

TEST(WebDrawing, TilesOfAnEarlierDrawingGoAndTheTilesKeptStayWithinTheirBound) {
    testing::VirtualTime time;
    const auto first = layOut(testing::page(testing::chineseParagraphs(400)));
    const auto second = layOut(testing::page(testing::chineseParagraphs(400)));
    PageTiles tiles(nullptr);
    const Rect screen{0, 0, 320, 568};
    tiles.want(PageTiles::Asker::Frame, first.drawing, 2, screen);
    ASSERT_TRUE(waitFor(time.loop(), [&] { return tiles.coverage(*first.drawing, 2, screen).isWhole(); }));
    // Scrolled a screen at a time down the page, a screen ahead either way.
    for (double top = 0; top + 568 <= second.height && top < 40 * 568; top += 568) {
        const Rect seen{0, top, 320, 568};
        tiles.want(PageTiles::Asker::Frame, second.drawing, 2, seen, seen.insetBy(0, -568));
        ASSERT_TRUE(waitFor(time.loop(), [&] { return tiles.coverage(*second.drawing, 2, seen).isWhole(); }));
        EXPECT_LE(tiles.drawnCount(), PageTiles::kMostTiles);
        EXPECT_EQ(tiles.coverage(*first.drawing, 2, screen).drawn, 0);
    }
}

}  // namespace
}  // namespace ui
