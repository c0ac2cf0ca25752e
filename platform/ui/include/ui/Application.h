// The application object: its life cycle (posted as notifications and told to
// its delegate), the status bar, URL opening and the key window.
#pragma once

#include <foundation/Value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Geometry.h"
#include "ui/ScreenChanges.h"

namespace ui {

class Application;
class Window;

// Notification names, as the platform spells them.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };

// Every method is optional. The delegate keeps the application's window.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(Application&, const foundation::Value& options) {
        (void)options;
        return true;
    }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}

    std::shared_ptr<Window> window;
};

// One per process; main thread only. Hosts and the driver move it through its
// life cycle; each step tells the delegate, then posts its notification on the
// default notification centre with the application as sender.
class Application {
public:
    static Application& shared();

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    ApplicationDelegate* delegate() const { return delegate_.get(); }

    // Launching ends active. Each step does nothing when it does not apply
    // (a second launch, resigning while inactive ...).
    bool launch(const foundation::Value& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    // Tells the delegate, every controller of the key window's tree, then posts.
    void receiveMemoryWarning();
    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false) {
        (void)animated;
        setDrawn(statusBarStyle_, style);
    }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None) {
        (void)animation;
        setDrawn(statusBarHidden_, hidden);
    }
    // 20 points at the top of the screen, empty when hidden.
    Rect statusBarFrame() const;
    static constexpr double kStatusBarHeight = 20;
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { setDrawn(networkActivity_, v); }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

    // "mailto:", "tel:", "http:" and "https:" addresses are accepted, recorded
    // and handed to the opener when one is set; anything else is refused.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Who launches an accepted address: the window host sets the desktop's
    // opener; headless runs and tests have none and keep only the record.
    using URLOpener = std::function<void(const std::string& url)>;
    void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }

    Window* keyWindow() const;

    // Forgets all state: for tests.
    void resetForTesting();

private:
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    // The status bar is drawn over the screens: a change of it marks the screen.
    template <class T>
    static void setDrawn(T& field, T value) {
        if (field == value) return;
        field = value;
        markScreenChanged();
    }
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    bool idleTimerDisabled_ = false;
    int badge_ = 0;
    std::vector<std::string> opened_;
    URLOpener opener_;
};

}  // namespace ui
