/*
 * Keeps the application's lifecycle state and moves it through launch, active, inactive,
 * background and termination. Each change tells the delegate and then posts a notification.
 * Transitions chain: becoming active from the background first enters the foreground, and going to
 * the background or terminating first resigns active. Memory warnings reach the delegate and each
 * view controller under the key window's root. URLs with one of four schemes are recorded and
 * handed to the opener.
 */
#include "ui/Application.h"

#include <foundation/NotificationCenter.h>

#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, this); }

bool Application::launch(const foundation::Value& options) {
    // A repeated launch returns true and does not call the delegate again.
    if (launched_) return true;
    launched_ = true;
    // The delegate's answer is only returned: the notification and becoming active follow whatever
    // it says.
    const bool ok = delegate_ ? delegate_->didFinishLaunchingWithOptions(*this, options) : true;
    post(kApplicationDidFinishLaunchingNotification);
    becomeActive();
    return ok;
}

void Application::becomeActive() {
    // Before launch or after termination the state does not change.
    if (!launched_ || terminated_ || state_ == ApplicationState::Active) return;
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    // Acts only from Active, so entering the background from Inactive skips the resign step.
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (!launched_ || terminated_ || state_ == ApplicationState::Background) return;
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
    if (!launched_ || terminated_) return;
    resignActive();
    terminated_ = true;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

namespace {
void warnControllers(ViewController& c) {
    // A controller is warned before its children, then the controller it presents, all the way
    // down.
    c.didReceiveMemoryWarning();
    auto children = c.childViewControllers();
    for (auto& child : children) warnControllers(*child);
    if (ViewController* presented = c.presentedViewController()) warnControllers(*presented);
}
}  // namespace

void Application::receiveMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    if (Window* w = Window::keyWindow(); w && w->rootViewController()) warnControllers(*w->rootViewController());
    post(kApplicationDidReceiveMemoryWarningNotification);
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    return {0, 0, Screen::main().bounds().width, kStatusBarHeight};
}

bool Application::canOpenURL(const std::string& url) const {
    for (const char* scheme : {"mailto:", "tel:", "http:", "https:"})
        if (url.rfind(scheme, 0) == 0) return true;
    return false;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    if (opener_) opener_(url);
    return true;
}

Window* Application::keyWindow() const { return Window::keyWindow(); }

// Assigns a default-constructed Application, so every member goes back to its initial value.
void Application::resetForTesting() { *this = Application(); }

}  // namespace ui
