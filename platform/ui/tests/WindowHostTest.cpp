#include "ui/WindowHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleScreen.h"
#include "UiTestSupport.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"

namespace ui {
namespace {

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An Xvfb server on a display number of its own, stopped on destruction. Servers
// that pick a free number themselves (-displayfd alone) race each other when
// tests run side by side, so each test process asks for a number derived from
// its pid and moves on when that one is taken; -displayfd still says when the
// server accepts connections. The pipe stays open while the server lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) start(100 + (getpid() * 8 + attempt) % 30000);
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }

private:
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "800x1200x24",
                   "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        readFd_ = fds[0];
        // The server writes the display number once it accepts connections; a
        // server that cannot have the number exits, which ends the pipe.
        pollfd ready{readFd_, POLLIN, 0};
        char buffer[16] = {};
        if (pid_ > 0 && poll(&ready, 1, 20'000) == 1 && read(readFd_, buffer, sizeof buffer - 1) > 0)
            name_ = ":" + std::to_string(std::atoi(buffer));
        else
            stop();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0) close(readFd_);
        pid_ = -1;
        readFd_ = -1;
    }

    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string name_;
};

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
// only opening a window loads them.
TEST(WindowHost, SdlIsLoadedOnlyWhenAWindowIsOpened) {
    testing::VirtualTime time;
    testing::SampleScreen screen;
    ASSERT_TRUE(HeadlessHost(*screen.window, 1).compose());
    EXPECT_FALSE(sdlIsLoaded());

    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_FALSE(WindowHost::open(*screen.window));   // no display: no window, but SDL was asked
    EXPECT_TRUE(sdlIsLoaded());
}

TEST(WindowHost, ShowsTheSamePictureAsTheHeadlessHostUnderXvfb) {
    if (!onPath("Xvfb") || !onPath("xwd") || !onPath("convert")) GTEST_SKIP() << "Xvfb, xwd or convert missing";
    VirtualDisplay display;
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
