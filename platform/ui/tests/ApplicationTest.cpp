/*
 * Tests that the shared Application calls its delegate and posts its life-cycle notifications in
 * order, and that it stops once terminated. A second test covers the status bar frame, which URLs
 * open, and how Screen's main size maps to its native size. Each test calls resetForTesting on the
 * shared instance first and last, so state left by one test cannot reach the next.
 */
#include "ui/Application.h"

#include <foundation/NotificationCenter.h>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Screen.h"

namespace ui {

TEST(Application, LifeCycleTellsTheDelegateThenPostsInOrder) {
    struct Delegate : ApplicationDelegate {
        std::vector<std::string>* log;
        bool didFinishLaunchingWithOptions(Application&, const foundation::Value&) override {
            log->push_back("delegate launched");
            return true;
        }
        void applicationDidEnterBackground(Application&) override { log->push_back("delegate background"); }
    };
    testing::VirtualTime time;
    Application& app = Application::shared();
    app.resetForTesting();
    std::vector<std::string> log;
    auto delegate = std::make_shared<Delegate>();
    // The delegate writes into this test's local log through a raw pointer.
    delegate->log = &log;
    app.setDelegate(delegate);
    std::vector<foundation::ObserverToken> tokens;
    // One observer per life-cycle notification, each tied to &app as sender, so the log
    // interleaves delegate calls with posted names.
    for (const char* name : {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                             kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                             kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification})
        tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, &app, [&log](const foundation::Notification& n) { log.push_back(n.name); }));
    EXPECT_TRUE(app.launch());
    app.enterBackground();
    app.becomeActive();
    app.terminate();
    app.becomeActive();  // nothing after termination
    // Each delegate entry comes just before its matching notification. Becoming active from the
    // background posts will-enter-foreground, then did-become-active. Terminating while active
    // posts will-resign-active, then will-terminate.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "delegate launched", kApplicationDidFinishLaunchingNotification,
                       kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                       "delegate background", kApplicationDidEnterBackgroundNotification,
                       kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
                       kApplicationWillResignActiveNotification, kApplicationWillTerminateNotification}));
    app.resetForTesting();
}

TEST(Application, StatusBarScreenAndUrls) {
    Application& app = Application::shared();
    app.resetForTesting();
    EXPECT_EQ(app.statusBarFrame(), (Rect{0, 0, 320, 20}));
    app.setStatusBarHidden(true);
    EXPECT_TRUE(app.statusBarFrame().isEmpty());
    EXPECT_TRUE(app.openURL("tel:10086"));
    // The tel URL is accepted and the file URL refused, and openedURLs lists only the accepted
    // one.
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"tel:10086"});
    Screen::setMain({375, 667});
    EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 375, 667}));
    // The native size is twice the point size: 375×667 points give 750×1334.
    EXPECT_EQ(Screen::main().nativeSize(), (Size{750, 1334}));
    Screen::setMain({320, 568});
    EXPECT_GE(Device::current().systemVersionNumber(), 7.0);
    app.resetForTesting();
}

}  // namespace ui
