#include "ui/WindowHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleScreen.h"
#include "VirtualDisplay.h"
#include "UiTestSupport.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"

namespace ui {
namespace {

// Screen grab of the window's area through xwd and ImageMagick; null on failure.
ImagePtr grabScreen(const std::string& display, const std::string& path) {
    const std::string grab = "xwd -root -silent -display " + display +
                             " | convert xwd:- -crop 640x1136+0+0 +repage png:" + path;
    if (std::system(grab.c_str()) != 0) return nullptr;
    return Image::fromFile(path);
}

int differingPixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = a.rgbaAt(x, y), q = b.rgbaAt(x, y);
            if (std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1) ++differing;
        }
    return differing;
}

}  // namespace

bool sdlIsLoaded() {
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);   // gives back only the reference this look took
    return handle != nullptr;
}

// SDL2 and the forty-odd libraries it brings cost every program that links the views at start;
// only opening a window loads them. Asked in a process of its own: a case before it may have
// opened a window, and SDL stays loaded for the rest of the process.
TEST(WindowHost, SdlIsLoadedOnlyWhenAWindowIsOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::VirtualTime time;
            testing::SampleScreen screen;
            const bool composed = HeadlessHost(*screen.window, 1).compose() != nullptr;
            const bool loadedBefore = sdlIsLoaded();
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            const bool opened = WindowHost::open(*screen.window) != nullptr;   // no display: no window
            const bool loadedAfter = sdlIsLoaded();                              // but SDL was asked
            std::fprintf(stderr, "composed %d, loaded before %d, opened %d, loaded after %d\n", composed,
                         loadedBefore, opened, loadedAfter);
            _exit(composed && !loadedBefore && !opened && loadedAfter ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowHost, ShowsTheSamePictureAsTheHeadlessHostUnderXvfb) {
    if (!testing::onPath("Xvfb") || !testing::onPath("xwd") || !testing::onPath("convert"))
        GTEST_SKIP() << "Xvfb, xwd or convert missing";
    testing::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb display could be started";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    testing::VirtualTime time;
    testing::SampleScreen screen;
    auto host = WindowHost::open(*screen.window, {"sample", 2, 0, 0});
    ASSERT_TRUE(host) << "SDL could not open a window on " << display.name();
    const ImagePtr headless = HeadlessHost(*screen.window, 2).compose();

    // The server maps the window on its own time: show frames until the grab matches (or give up).
    const std::string path = ::testing::TempDir() + "/window-host-" + std::to_string(getpid()) + ".png";
    int differing = -1;
    for (int attempt = 0; attempt < 40 && differing != 0; ++attempt) {
        host->pumpEvents();
        const ImagePtr shown = host->present();
        EXPECT_EQ(differingPixels(*shown, *headless), 0);  // the same composition path
        const ImagePtr grabbed = grabScreen(display.name(), path);
        ASSERT_TRUE(grabbed) << "xwd or convert failed";
        differing = differingPixels(*grabbed, *headless);
    }
    EXPECT_EQ(differing, 0);

    // The screen's brightness lights the picture shown (the start value shows it as composed):
    // the dimmest keeps a quarter of each channel.
    EXPECT_TRUE(WindowHost::isShowing());
    Screen::setMainBrightness(0);
    const ImagePtr dim = host->present();
    Screen::setMainBrightness(0.5);
    for (const Point p : {Point{40, 300}, Point{320, 60}, Point{600, 1000}}) {
        const auto lit = headless->rgbaAt(int(p.x), int(p.y)), dimmed = dim->rgbaAt(int(p.x), int(p.y));
        EXPECT_NEAR(dimmed.r, lit.r / 4.0, 1);
        EXPECT_NEAR(dimmed.g, lit.g / 4.0, 1);
        EXPECT_NEAR(dimmed.b, lit.b / 4.0, 1);
    }
    host.reset();
    EXPECT_FALSE(WindowHost::isShowing());
    unsetenv("DISPLAY");
}

}  // namespace ui
