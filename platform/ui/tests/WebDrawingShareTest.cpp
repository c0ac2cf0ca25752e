// Every view that shows a page gets its share of the one drawing worker, and no tile holds it: an
// ordinary chapter's first screen is drawn before that of a page beside it whose tiles cost the
// worker far more; a tile that runs out of its time twice in a row has its page drawn plainly (its
// text alone), the tiles of it drawn whole before drawn again so that they agree; the views on the
// screen on top are served first, the others in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PageLaidOutHere.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/NavigationController.h"
#include "web/PageTiles.h"
#include "web/TileBudget.h"
#include "web/TileWorker.h"
#include "web/WebDocumentView.h"

namespace ui {
namespace {

using testing::kBook;
using web::PageTiles;
using web::TileLane;

bool untilDone(foundation::RunLoop& loop, const std::function<bool()>& done) {
    return foundation::testsupport::runInRealTime(loop, done, testkit::seconds());
}

// Shown, its first screen drawn: on the virtual clock a page is shown only once it is.
bool isShownAndDrawn(WebView& web) {
    web.layoutIfNeeded();
    return !web.isLoading() && !web.isDrawing();
}

bool isNear(const Image::Rgba& a, const Image::Rgba& b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// Pixels of `image` within a few steps of `color`.
int pixelsOf(const Image& image, const Image::Rgba& color) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) count += isNear(image.rgbaAt(x, y), color);
    return count;
}

// Dark pixels: text.
int darkPixels(const Image& image) {
    int ink = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const Image::Rgba p = image.rgbaAt(x, y);
            ink += p.a > 0 && p.r < 100 && p.g < 100 && p.b < 100;
        }
    return ink;
}

constexpr Image::Rgba kBand{0xff, 0xdd, 0x88, 0xff};   // the costly page's heading band
constexpr Image::Rgba kWhite{0xff, 0xff, 0xff, 0xff};

// A heading on a coloured band as tall as a row of tiles at scale 1 and a line of text, then
// `boxes` laid one over another below them: every tile over the boxes costs the worker all of
// them, those over the band alone little.
std::string costlyPage(const std::string& boxes) {
    return testing::page("<h1 style=\"background:#fd8;margin:0;height:300px\">第一章</h1><p>学而时习之，不亦说乎？</p>"
                         "<div style=\"position:relative\">" + boxes + "</div>");
}

// An ordinary chapter of 290 KB.
std::string chapter() { return testing::page(testing::chineseParagraphs(1000)); }

// Runs the loop until one of `views` is shown with its first screen drawn; the index of the first
// seen so, -1 when none is within the patience. What decides is the worker's order, not the clock.
int firstShownAndDrawn(foundation::RunLoop& loop, const std::vector<WebView*>& views) {
    int first = -1;
    untilDone(loop, [&] {
        for (size_t i = 0; i < views.size() && first < 0; ++i)
            if (isShownAndDrawn(*views[i])) first = int(i);
        return first >= 0;
    });
    return first;
}

TEST(WebDrawingShare, AnOrdinaryChapterIsDrawnBeforeTheScreenOfACostlyPageBesideIt) {
    // Each tile of the costly page costs the worker what it costs: ten thousand boxes blended.
    const testing::ScopedTileBudget unbounded(600);
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 640, 1136});
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The work of the pages before is gone, so what the worker is given is this test's.
    ASSERT_TRUE(untilDone(time.loop(), [] { return web::tilesBeingDrawn() == 0; }));
    auto costly = std::make_shared<WebView>(Rect{0, 0, 320, 1136});
    auto reader = std::make_shared<WebView>(Rect{320, 0, 320, 568});
    root->view().addSubview(costly);
    root->view().addSubview(reader);
    costly->loadHTMLString(testing::page(testing::stackedBoxes(10000, 0, 3000)), foundation::Url::parse(kBook + "p.xhtml"));
    // Laid out: the worker is at its first screen, every tile of which it asked first. Its screen
    // costs the worker ten times what the chapter's layout costs its process.
    ASSERT_TRUE(untilDone(time.loop(), [] { return web::tilesBeingDrawn() > 0; }));
    reader->loadHTMLString(chapter(), foundation::Url::parse(kBook + "c.xhtml"));
    // The chapter's tiles take their turns beside the costly page's, each view's as its share of
    // the worker's time comes round: the chapter's whole screen costs less than one costly tile.
    // Served in the order asked, the chapter would wait for every tile of the costly screen.
    EXPECT_EQ(firstShownAndDrawn(time.loop(), {reader.get(), costly.get()}), 0);
    // Their work goes with them: a tile under way stops at its next paint.
    costly->removeFromSuperview();
    reader->removeFromSuperview();
}

TEST(WebDrawingShare, APageWhoseTileRunsOutOfItsTimeIsDrawnPlainlyAllOfIt) {
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        {"10,000 boxes", costlyPage(testing::stackedBoxes(10000, 0))},
        {"2,000 boxes with dotted borders", costlyPage(testing::stackedBoxes(2000, 0, 540, "1px dotted #345"))},
    };
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto costly = std::make_shared<WebView>(Rect{0, 0, 320, 568});
        root->view().addSubview(costly);
        costly->loadHTMLString(c.html, foundation::Url::parse(kBook + "p.xhtml"));
        // Its first screen comes: its first tile over the boxes runs out of its time whole, is
        // drawn whole once more and runs out again, and is drawn plainly; the others plainly at once.
        ASSERT_TRUE(untilDone(time.loop(), [&] { return isShownAndDrawn(*costly); }));
        const ImagePtr shown = testing::drawnSnapshot(*costly, *costly, time.loop(), 2);
        EXPECT_GT(darkPixels(*shown), 200);   // its text
        // Neither its boxes nor, though their tiles were drawn whole first, its heading's band.
        EXPECT_TRUE(isNear(shown->rgbaAt(300, 1000), kWhite));
        EXPECT_EQ(pixelsOf(*shown, kBand), 0);
        costly->removeFromSuperview();
    }
}

TEST(WebDrawingShare, TheWorkerServesTheViewsInFrontFirstAndEachInTurn) {
    testing::VirtualTime time;
    // A costly page's screen keeps the worker busy while three views ask for their tiles.
    const testing::ScopedTileBudget unbounded(600);
    const auto costly = testing::layOut(testing::page(testing::stackedBoxes(1000, 0))).drawing;
    const auto ordinary = testing::layOut(testing::page(testing::chineseParagraphs(40))).drawing;
    const Rect screen{0, 0, 320, 568}, top{0, 0, 320, 256};   // six tiles at scale 2
    PageTiles busy(nullptr);
    busy.want(PageTiles::Asker::Frame, costly, 2, screen);
    std::string arrivals;
    const auto view = [&](char name, TileLane::Standing standing) {
        auto tiles = std::make_unique<PageTiles>([&arrivals, name] { arrivals += name; });
        tiles->setStanding(standing);
        tiles->want(PageTiles::Asker::Frame, ordinary, 2, top);
        return tiles;
    };
    const auto under = view('u', TileLane::Standing::Behind);
    const auto first = view('a', TileLane::Standing::Front);
    const auto second = view('b', TileLane::Standing::Front);
    // The costly page goes; its tile under way stops.
    busy.forget(PageTiles::Asker::Frame);
    ASSERT_TRUE(untilDone(time.loop(), [&] { return arrivals.size() == 18; }));
    // The views in front before the one behind, though it asked first; they in turn.
    EXPECT_EQ(arrivals.substr(12), "uuuuuu");
    EXPECT_NE(arrivals[0], arrivals[1]) << arrivals;
}

// Where the drawing worker sees `web` stand once a frame of `window` was drawn.
TileLane::Standing standingAfterAFrame(Window& window, WebView& web) {
    snapshotView(window, 2, true);
    for (const auto& view : web.scrollView().subviews())
        if (const auto* page = dynamic_cast<const web::WebDocumentView*>(view.get())) return page->standing();
    ADD_FAILURE() << "no page view";
    return TileLane::Standing::Behind;
}

TEST(WebDrawingShare, AViewStandsInFrontOnlyOnTheTopScreenOfTheKeyWindow) {
    using enum TileLane::Standing;
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    const auto screenWithAPage = [&] {
        auto screen = std::make_shared<ViewController>();
        auto web = std::make_shared<WebView>(screen->view().bounds());
        web->loadHTMLString(testing::page("<p>页</p>"), std::nullopt);
        EXPECT_TRUE(testing::settle(*web, time.loop()));
        screen->view().addSubview(web);
        return std::pair{screen, web};
    };
    const auto [readerScreen, reader] = screenWithAPage();
    auto stack = std::make_shared<NavigationController>(readerScreen);
    window->setRootViewController(stack);
    window->makeKeyAndVisible();
    EXPECT_EQ(standingAfterAFrame(*window, *reader), Front);
    // A screen pushed over it takes it out of the window.
    const auto [pushedScreen, pushed] = screenWithAPage();
    stack->pushViewController(pushedScreen, false);
    EXPECT_EQ(standingAfterAFrame(*window, *reader), Behind);
    EXPECT_EQ(standingAfterAFrame(*window, *pushed), Front);
    // One presented over it covers it.
    const auto [presentedScreen, presented] = screenWithAPage();
    stack->presentViewController(presentedScreen, false);
    EXPECT_EQ(standingAfterAFrame(*window, *pushed), Behind);
    EXPECT_EQ(standingAfterAFrame(*window, *presented), Front);
    stack->dismissViewController(false);
    EXPECT_EQ(standingAfterAFrame(*window, *pushed), Front);
    stack->popViewControllerAnimated(false);
    EXPECT_EQ(standingAfterAFrame(*window, *reader), Front);
    // Another window made key puts this one's behind.
    auto other = std::make_shared<Window>(Rect{0, 0, 320, 568});
    other->makeKeyAndVisible();
    EXPECT_EQ(standingAfterAFrame(*window, *reader), Behind);
}

}  // namespace
}  // namespace ui
