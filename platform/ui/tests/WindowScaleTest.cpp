// The scale a window opens at, against the size of the display the host reads (SDL's usable
// bounds, stood in for) on the test's Xvfb server.
#include <gtest/gtest.h>

#include <foundation/Log.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "ui/SdlLibrary.h"

namespace ui {
namespace {

// SDL's own functions, but that the first display's usable part is the size a case gives, that the
// desktop frames a shown window with a title bar as high as the case gives, and that the size of the
// window made (and resized) is written down.
struct DisplayOfAGivenSize {
    static SDL_Rect& usable() {
        static SDL_Rect rect{};
        return rect;
    }
    static int& titleBar() {
        static int height = 0;
        return height;
    }
    static SDL_Rect& made() {
        static SDL_Rect rect{};
        return rect;
    }
    static const SdlLibrary* library() {
        static SdlLibrary standIn;
        const SdlLibrary* real = sdlLibrary();
        if (!real) return nullptr;
        standIn = *real;
        standIn.SDL_GetDisplayUsableBounds = [](int, SDL_Rect* rect) {
            *rect = usable();
            return 0;
        };
        standIn.SDL_CreateWindow = [](const char* title, int x, int y, int w, int h, Uint32 flags) {
            made() = {x, y, w, h};
            return sdlLibrary()->SDL_CreateWindow(title, x, y, w, h, flags);
        };
        standIn.SDL_GetWindowBordersSize = [](SDL_Window*, int* top, int* left, int* bottom, int* right) {
            *top = titleBar();
            *left = *bottom = *right = 0;
            return 0;
        };
        standIn.SDL_SetWindowSize = [](SDL_Window* window, int w, int h) {
            made().w = w;
            made().h = h;
            sdlLibrary()->SDL_SetWindowSize(window, w, h);
        };
        return &standIn;
    }
};

}  // namespace

// With no scale asked, the largest of 2, 1.5 and 1 at which the phone's screen, with the title bar
// the desktop gives it, fits the display's usable part; an asked scale that does not fit gives way
// to the largest below it that does, and the log (the program's stderr) says so. Where none fits
// it says that.
TEST(WindowScale, TheWindowOpensAtTheLargestScaleThatFitsAndSaysWhenTheAskedOneDoesNot) {
    std::string why;
    if (!testing::windowTestsCanRun(why)) GTEST_SKIP() << why;
    struct Case {
        int usableWidth, usableHeight;
        double asked;
        double opened;
        const char* note;   // a part of it; null: none
        int titleBar = 0;
    };
    const Case cases[] = {
        // A 1920x1200 display less its panel: 1136 rows fit, but not with a title bar over them.
        {1920, 1170, 0, 1.5, nullptr, 37},
        {1920, 1170, 2, 1.5, "does not fit the display's usable 1920x1170 less its frame's 0x37; it opens at scale 1.5", 37},
        {1920, 1200, 0, 2, nullptr, 37},
        {1920, 1050, 0, 1.5, nullptr},   // a 1920x1080 display less its panel: 1136 rows do not fit
        {1920, 1050, 2, 1.5, "window: at scale 2 (640x1136) it does not fit the display's usable 1920x1050; it opens at scale 1.5 (480x852)"},
        {1920, 1050, 1.25, 1.25, nullptr},
        {2560, 1400, 0, 2, nullptr},
        {2560, 1400, 1, 1, nullptr},
        {1366, 740, 0, 1, nullptr},
        {1366, 740, 1.5, 1, "does not fit the display's usable 1366x740; it opens at scale 1 (320x568)"},
        {800, 480, 0, 1, "does not fit the display's usable 800x480 even at scale 1 (320x568)"},
        {800, 480, 2, 1, "even at scale 1"},
    };
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usableWidth) + "x" + std::to_string(c.usableHeight) + " asked " +
                     std::to_string(c.asked));
        DisplayOfAGivenSize::usable() = {0, 0, c.usableWidth, c.usableHeight};
        DisplayOfAGivenSize::titleBar() = c.titleBar;
        testing::LogWarnings log;
        auto host = WindowHost::open(*window, {.title = "scale", .displayScale = c.asked, .sdl = DisplayOfAGivenSize::library()});
        ASSERT_TRUE(host) << "SDL could not open a window on " << testing::windowHostDisplay().name();
        EXPECT_EQ(host->displayScale(), c.opened);
        EXPECT_EQ(DisplayOfAGivenSize::made().w, std::lround(320 * c.opened));
        EXPECT_EQ(DisplayOfAGivenSize::made().h, std::lround(568 * c.opened));
        const ImagePtr shown = host->present();
        EXPECT_EQ(shown->pixelHeight(), std::lround(568 * c.opened));
        if (!c.note) {
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
            continue;
        }
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.note), std::string::npos) << log.lines[0];
    }
    unsetenv("DISPLAY");
}

}  // namespace ui
