// The main thread's CPU for each frame of a web view showing a page, as the window draws it (the
// whole view at scale 2): the first screen of ordinary pages and of pages whose drawing is costly
// (clips nested 99 deep with rounded corners around 6,000 words, thousands of boxes placed one
// over another or spread down the page), then frames scrolling down a screen at a time. The peer
// is the least a frame that shows a page can cost: one screen-sized picture laid over the view.
// The target: no frame over 16 ms, whatever the page.
#include <cairo.h>

#include <foundation/MainLoop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/WebView.h"

namespace {

using ui::testing::insideRoundedClips;
using ui::testing::latinWords;
using ui::testing::stackedBoxes;
using ui::testing::threadMilliseconds;

constexpr double kScale = 2;
constexpr ui::Rect kScreen{0, 0, 320, 568};

// The CPU of this process's threads but the main one: the drawing worker's.
double otherThreadsMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6 - threadMilliseconds();
}

struct DrawnPage {
    const char* name;
    std::string (*html)();
};

const DrawnPage kPages[] = {
    {"ordinary-40000-characters", [] { return ui::testing::page(ui::testing::chineseParagraphs(420)); }},
    {"ordinary-3000-marked-paragraphs", [] { return ui::testing::page(ui::testing::markedParagraphs(3000)); }},
    {"nested-99-rounded-clips-6000-words", [] { return insideRoundedClips(99, "9px", latinWords(6000)); }},
    {"nested-99-oval-clips-6000-words", [] { return insideRoundedClips(99, "50%", latinWords(6000)); }},
    {"boxes-10000-at-one-place", [] { return stackedBoxes(10000, 0); }},
    {"boxes-2000-at-one-place", [] { return stackedBoxes(2000, 0); }},
    {"boxes-2000-spread-down-the-page", [] { return stackedBoxes(2000, 20); }},
};

struct Frames {
    double longest = 0;   // ms of the main thread's CPU, the costliest frame
    double total = 0;
    int count = 0;
    void add(double ms) {
        longest = std::max(longest, ms);
        total += ms;
        ++count;
    }
};

// One frame as the window draws it: the view tree into the screen's picture.
double drawFrame(ui::WebView& web, cairo_surface_t* screen) {
    const double start = threadMilliseconds();
    cairo_t* cr = cairo_create(screen);
    cairo_scale(cr, kScale, kScale);
    {
        ui::Context context(cr);
        ui::drawViewHierarchy(web, context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    return threadMilliseconds() - start;
}

// The peer: a screen-sized picture laid over the frame.
double bareFrame(cairo_surface_t* picture, cairo_surface_t* screen) {
    const double start = threadMilliseconds();
    cairo_t* cr = cairo_create(screen);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    return threadMilliseconds() - start;
}

// Steps of the main loop as a window runs it: the work that came (tiles drawn on the worker among
// it), then a frame, until the part in sight is whole. Each step's CPU is added to `frames`.
void framesUntilWhole(foundation::RunLoop& loop, ui::WebView& web, cairo_surface_t* screen, Frames& frames) {
    for (bool first = true; first || web.isDrawing(); first = false) {
        const double start = threadMilliseconds();
        if (!first) loop.runUntilWorkDone(foundation::kDefaultRunLoopMode, 0.016);
        const double work = threadMilliseconds() - start;
        frames.add(work + drawFrame(web, screen));
    }
}

void measure(foundation::RunLoop& loop, const DrawnPage& drawn, cairo_surface_t* screen, double bare) {
    auto web = std::make_shared<ui::WebView>(kScreen);
    const double workerStart = otherThreadsMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    web->loadHTMLString(drawn.html(), foundation::Url::parse("http://127.0.0.1/res/book/1/p1.xhtml"));
    loop.runUntil([&] {
        web->layoutIfNeeded();
        return !web->isLoading() && !web->isLoadingImages();
    });
    const double shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Frames first, scrolling;
    framesUntilWhole(loop, *web, screen, first);
    const double worker = otherThreadsMilliseconds() - workerStart;
    const double most = web->scrollView().maximumContentOffset().y;
    const auto scrollStart = std::chrono::steady_clock::now();
    int screens = 0;
    for (double y = kScreen.height; y <= std::min(most, 10 * kScreen.height); y += kScreen.height, ++screens) {
        web->scrollView().setContentOffset({0, y});
        framesUntilWhole(loop, *web, screen, scrolling);
    }
    const double scrolled = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scrollStart).count();
    const double longest = std::max(first.longest, scrolling.longest);
    std::printf("  %-36s %9.1f ms | %4d %8.1f ms %9.1f ms | %2d %5d %8.1f ms %6.2f ms %8.1f ms | %7.1f  %s\n", drawn.name,
                shown, first.count, first.longest, worker, screens, scrolling.count, scrolling.longest,
                scrolling.count ? scrolling.total / scrolling.count : 0.0, scrolled, longest / bare,
                longest < 16 ? "within" : "OVER");
}

}  // namespace

int main() {
    foundation::MainLoop mainLoop;
    foundation::RunLoop& loop = mainLoop.loop();
    const int width = int(kScreen.width * kScale), height = int(kScreen.height * kScale);
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Fonts and the layout process start once a program; the reader has paid both before.
    {
        auto warm = std::make_shared<ui::WebView>(kScreen);
        warm->loadHTMLString("<p>字 <b>a</b> <i>b</i></p>", std::nullopt);
        loop.runUntil([&] { return !warm->isLoading(); });
        drawFrame(*warm, screen);
    }
    Frames peer;
    for (int i = 0; i < 50; ++i) peer.add(bareFrame(picture, screen));
    const double bare = peer.total / peer.count;
    std::printf("web view frames at scale %g: each step of the main loop (the work that came, then a frame) on the main "
                "thread's CPU, until the part in sight is whole; target: every step under 16 ms; peer: one screen-sized "
                "picture laid, %.2f ms\n"
                "  %-36s %12s | %-28s | %-43s | %s\n"
                "  %-36s %12s | %4s %11s %12s | %2s %5s %11s %9s %11s | %s\n",
                kScale, bare, "", "", "first screen", "a screen at a time down the page", "ours/peer", "page",
                "shown after", "steps", "longest", "worker", "", "steps", "longest", "mean", "in all", "longest");
    for (const DrawnPage& drawn : kPages) measure(loop, drawn, screen, bare);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(screen);
}
