// A headless main loop on a virtual clock and a window of the chosen screen
// size, shared by the shell's tests.
#pragma once

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/NotificationCenter.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/Screen.h"
#include "ui/Window.h"

namespace shell::testsupport {

class ShellTest : public ::testing::Test {
protected:
    ~ShellTest() override { ui::Screen::setMain({320, 568}); }

    // A key window as big as a screen of the given size.
    ui::Window& makeWindow(ui::Size screen = {320, 568}) {
        ui::Screen::setMain(screen);
        window_ = std::make_unique<ui::Window>(ui::Screen::main().bounds());
        window_->makeKeyAndVisible();
        return *window_;
    }

    // Lets time pass on the virtual clock and runs what fell due.
    void advance(double seconds) {
        clock_.advance(seconds);
        mainLoop_.loop().runUntilIdle();
    }
    void runPending() { mainLoop_.loop().runUntilIdle(); }

    // A one-finger drag through the given x positions at height y, lifted at the last.
    void drag(std::initializer_list<double> xs, double y = 300) {
        auto x = xs.begin();
        window_->beginTouch(0, {*x, y});
        for (++x; x != xs.end(); ++x) window_->moveTouch(0, {*x, y});
        window_->endTouch(0, {*(xs.end() - 1), y});
    }
    void tap(ui::Point p) {
        window_->beginTouch(0, p);
        window_->endTouch(0, p);
    }

    foundation::VirtualClock clock_;
    foundation::MainLoop mainLoop_{clock_};
    std::unique_ptr<ui::Window> window_;
};

// The calling thread's processor time in seconds: what a pass of its loop cost it, whatever other
// threads and processes of a busy machine took meanwhile.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Where a test writes the pictures it makes: $UI_SNAPSHOT_DIR when set (to look at
// them), else the test's temporary folder.
inline std::string snapshotPath(const std::string& name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

// Fresh user defaults in a scratch folder, installed as the store the
// application's widgets and services read (with the test's clock) for one scope.
class ScopedUserDefaults {
public:
    // ctest runs each test in its own process, several at once: the folder is the process's own.
    ScopedUserDefaults(const std::string& name, const foundation::Clock& clock)
        : folder_(std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        reopen();
        net::CommUtils::setClock(clock);
    }
    ~ScopedUserDefaults() {
        net::CommUtils::setClock(foundation::RealClock::shared());
        net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
        defaults_.reset();
        std::filesystem::remove_all(folder_);
    }
    foundation::UserDefaults& operator*() { return *defaults_; }
    foundation::UserDefaults* operator->() { return defaults_.get(); }
    // Reads the file again, as the next start of the application would.
    void reopen() {
        defaults_.reset();
        defaults_ = std::make_unique<foundation::UserDefaults>(folder_ / "defaults.json");
        net::CommUtils::setUserDefaults(*defaults_);
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<foundation::UserDefaults> defaults_;
};

// Records every posting of some notification names, with their senders.
class NotificationLog {
public:
    explicit NotificationLog(std::vector<std::string> names) {
        for (auto& name : names)
            tokens_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const foundation::Notification& n) { posted.push_back({n.name, n.sender}); }));
    }
    struct Entry {
        std::string name;
        const void* sender;
    };
    std::vector<Entry> posted;
    int count(const std::string& name) const {
        int n = 0;
        for (const Entry& e : posted) n += e.name == name;
        return n;
    }

private:
    std::vector<foundation::ObserverToken> tokens_;
};

}  // namespace shell::testsupport
