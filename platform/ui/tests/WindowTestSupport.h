// What the tests of windows on a display share: the one Xvfb server of the test program, X input
// sent with xdotool, a window at 1x whose events are handled on the virtual clock, and one that
// runs its own loop on the real clock, counting how often it woke and what it drew.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <foundation/Clock.h>
#include <foundation/Log.h>
#include <foundation/MainLoop.h>
#include <testkit/Patience.h>

#include "UiTestSupport.h"
#include "VirtualDisplay.h"
#include "ui/Color.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/WindowHost.h"

namespace ui::testing {

// One server for the tests of this program: SDL's video subsystem stays up once started and
// keeps its connection to the first display it opened a window on.
inline VirtualDisplay& windowHostDisplay() {
    static VirtualDisplay display;
    return display;
}

inline bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// X input and window changes arrive on the server's time: events are handled until `done` holds
// (bounded).
inline bool handleEventsUntil(WindowHost& host, VirtualTime& time, const std::function<bool()>& done,
                              double patience = testkit::seconds()) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        host.pumpEvents();
        time.runUntilIdle();
        usleep(5000);
    }
    return done();
}

// The window tests need Xvfb and xdotool; where they can run, DISPLAY names the test's display.
inline bool windowTestsCanRun(std::string& why) {
    if (!onPath("Xvfb") || !onPath("xdotool")) {
        why = "Xvfb or xdotool missing";
        return false;
    }
    VirtualDisplay& display = windowHostDisplay();
    if (display.name().empty()) {
        why = "no Xvfb display could be started";
        return false;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// A window on the test's display at 1x whose X key events are handled on the virtual clock.
struct KeyWindow {
    VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::unique_ptr<WindowHost> host;

    ~KeyWindow() {
        host.reset();
        unsetenv("DISPLAY");
    }
    // Opens it and shows it under the pointer, so it takes the keys; false where it could not.
    bool show(const std::string& title) {
        window->makeKeyAndVisible();
        host = WindowHost::open(*window, {.title = title, .displayScale = 1});
        if (!host) return false;
        host->presentIfChanged();
        if (!xdotool("search --sync --onlyvisible --name '^" + title + "$' >/dev/null") || !xdotool("mousemove 160 300"))
            return false;
        handleEventsUntil(*host, time, [] { return false; }, 0.5);
        return true;
    }
    // Events are handled until `done` holds after xdotool sent `keys`.
    bool typed(const std::string& keys, const std::function<bool()>& done) {
        return xdotool(keys) && handleEventsUntil(*host, time, done);
    }
};

// A function of the SDL the host loaded.
template <class Function>
Function* loadedSdlFunction(const char* name) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl) return nullptr;
    auto* function = reinterpret_cast<Function*>(dlsym(sdl, name));
    dlclose(sdl);   // gives back only the reference this look took
    return function;
}

// The real steady clock, counting how often it is read: a run loop reads it on every pass, so the
// reads of a loop left alone count how often it woke.
class CountingClock final : public foundation::Clock {
public:
    double now() const override {
        reads_.fetch_add(1);
        return foundation::RealClock::shared().now();
    }
    // The wall clock stands still half way through a minute: the status bar's clock turning would
    // rightly compose a frame in the test's still second.
    foundation::WallTime wallTime() const override { return kWallTime; }
    bool advancesByItself() const override { return true; }
    uint64_t reads() const { return reads_.load(); }

private:
    static constexpr foundation::WallTime kWallTime{std::chrono::seconds(1'800'000'030)};
    mutable std::atomic<uint64_t> reads_{0};
};

// A view that counts the frames it was composed into.
class FrameCounter : public View {
public:
    using View::View;
    void draw(Context&, const Rect&) override {
        ++frames;
        if (onDraw) onDraw();
    }
    int frames = 0;
    std::function<void()> onDraw;
};

// A window of its own running on the real clock, shown on the display before anything runs.
template <class ClockKind>
struct RunningWindowOn {
    ClockKind clock;
    foundation::MainLoop mainLoop{clock};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<FrameCounter> counter = std::make_shared<FrameCounter>(Rect{0, 0, 320, 568});
    std::unique_ptr<WindowHost> host;

    explicit RunningWindowOn(const std::string& title, const SdlLibrary* sdl = nullptr) {
        window->makeKeyAndVisible();
        counter->setBackgroundColor(Color::withRGB255(20, 120, 200));
        window->addSubview(counter);
        host = WindowHost::open(*window, {.title = title, .displayScale = 1, .sdl = sdl});
        if (!host) return;
        host->present();
        if (std::system(("xdotool search --sync --onlyvisible --name '^" + title + "$' >/dev/null").c_str()) != 0)
            host.reset();
    }
    foundation::RunLoop& loop() { return mainLoop.loop(); }
};
using RunningWindow = RunningWindowOn<CountingClock>;

// The log's warnings while it lives.
struct LogWarnings {
    LogWarnings() {
        foundation::log::setSink([this](foundation::log::Level level, std::string_view line) {
            if (level == foundation::log::Level::Warning) lines.emplace_back(line);
        });
    }
    ~LogWarnings() { foundation::log::setSink({}); }
    std::vector<std::string> lines;
};

}  // namespace ui::testing
