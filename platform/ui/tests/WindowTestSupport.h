// What the tests of windows on a display share: the one Xvfb server of the test program, X input
// sent with xdotool, and a window at 1x whose events are handled on the virtual clock.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <foundation/Log.h>
#include <testkit/Patience.h>

#include "UiTestSupport.h"
#include "VirtualDisplay.h"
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
