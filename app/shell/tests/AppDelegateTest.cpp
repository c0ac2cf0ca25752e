// Start-up: the root the delegate builds from the router's screens, and the silent login each
// time the application becomes active, against the stand-in content server.
#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/BaseViewController.h"
#include "shell/ScreenRouter.h"
#include "shell/SlidingViewController.h"
#include "shell/testsupport/ScreenTest.h"

namespace shell {
namespace {

// Distinct empty types, so dynamic_cast can tell which registered factory built a controller.
struct FakeHome : BaseViewController {};
struct FakeSettings : BaseViewController {};

class AppDelegateTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        // Every test starts with these two factories; one test clears them.
        router.registerScreen(screen_names::kIndex, [](const ScreenSetup&) { return std::make_shared<FakeHome>(); });
        router.registerScreen(screen_names::kSetting, [](const ScreenSetup&) { return std::make_shared<FakeSettings>(); });
    }
    void TearDown() override {
        // The application and device are process-wide, so they are reset to keep one test's
        // delegate or system version from reaching the next.
        ui::Application::shared().resetForTesting();
        ui::Device::setCurrent(ui::Device());
    }

    // Launches the application (launch ends active) with a delegate over `router`.
    std::shared_ptr<AppDelegate> launch() {
        // The window is set and made key before launch, which builds the root into it.
        auto delegate = std::make_shared<AppDelegate>(router);
        delegate->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        delegate->window->makeKeyAndVisible();
        ui::Application::shared().setDelegate(delegate);
        ui::Application::shared().launch();
        return delegate;
    }
    // The user name in the defaults, the password digest in the secret store, as a login keeps them.
    void storeCredentials(const char* name, const char* passwordMd5) {
        // With a digest, both values go through the login store. With none, only the name is
        // written, which leaves the credentials incomplete.
        if (passwordMd5) net::CommUtils::setLoginCredentials(name, passwordMd5);
        else defaults_.set("loginusername", name);
    }

    ScreenRouter router;
};

TEST_F(AppDelegateTest, LaunchPutsTheHomeScreenOnTopOfTheSlidingContainerInTheWindowsRoot) {
    auto delegate = launch();

    ASSERT_NE(delegate->eslider(), nullptr);
    // The sliding container is wrapped in eslider, which is the window's root.
    EXPECT_EQ(delegate->window->rootViewController(), delegate->eslider().get());
    auto* sliding = dynamic_cast<SlidingViewController*>(delegate->eslider()->topViewController());
    ASSERT_NE(sliding, nullptr);
    EXPECT_NE(dynamic_cast<FakeHome*>(sliding->topViewController().get()), nullptr);
    EXPECT_EQ(sliding->topViewController()->title(), "首页");
    EXPECT_NE(dynamic_cast<FakeSettings*>(sliding->underLeftViewController().get()), nullptr);
    EXPECT_EQ(delegate->leftViewController(), sliding->underLeftViewController());
    EXPECT_NE(sliding->underRightViewController(), nullptr);
    // The right panel exists on the container but is not exposed through the delegate.
    EXPECT_EQ(delegate->rightViewController(), nullptr);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_TRUE(callsOf(990).empty());  // nothing stored: no login
}

TEST_F(AppDelegateTest, TheMapManagerIsMadeFirstAtLaunchAndKeptWithTheDelegate) {
    auto delegate = std::make_shared<AppDelegate>(router);
    std::weak_ptr<void> made;
    bool rootExisted = true;
    // Records whether the root existed when the hook ran, to prove the hook runs before the root
    // is built.
    delegate->makeMapManager = [&] {
        rootExisted = delegate->eslider() != nullptr;
        auto manager = std::make_shared<int>(1);
        made = manager;
        return std::shared_ptr<void>(manager);
    };
    delegate->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    ui::Application::shared().setDelegate(delegate);
    ui::Application::shared().launch();
    EXPECT_FALSE(rootExisted);
    EXPECT_FALSE(made.expired());
    // The application's reference to the delegate must go too, or the manager would stay alive
    // through it.
    ui::Application::shared().setDelegate(nullptr);
    delegate.reset();
    EXPECT_TRUE(made.expired());
}

TEST_F(AppDelegateTest, BeforeSystemVersionSevenTheStatusBarKeepsItsStyle) {
    ui::Device device;
    device.systemVersion = "6.1";
    // System version 6.1 is below seven, so launch leaves the status bar at its default style.
    ui::Device::setCurrent(device);
    launch();
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
}

TEST_F(AppDelegateTest, ABuildWithoutTheHomeScreenOrSettingsMenuStartsWithBlankScreens) {
    // With no factories registered, the delegate still builds plain controllers for both slots.
    router.clear();
    auto delegate = launch();
    auto* sliding = dynamic_cast<SlidingViewController*>(delegate->eslider()->topViewController());
    ASSERT_NE(sliding, nullptr);
    EXPECT_NE(dynamic_cast<BaseViewController*>(sliding->topViewController().get()), nullptr);
    EXPECT_NE(sliding->underLeftViewController(), nullptr);
}

TEST_F(AppDelegateTest, BecomingActiveWithStoredCredentialsLogsInSilentlyAndKeepsTheSession) {
    storeCredentials("zhangsan", "e14fcd72fc01736928c70c08a0328de5");
    launch();
    // The login runs asynchronously; the user info appearing marks its end.
    ASSERT_TRUE(waitFor([&] { return net::CommUtils::getUserInfo().has_value(); }));

    ASSERT_EQ(callsOf(990).size(), 1u);
    EXPECT_EQ(callsOf(990)[0].json,
              R"({"userName":"zhangsan","password":"e10adc3949ba59abbe56e057f20f883e","sys_type":"16",)"
              R"("version":"1.0.0","login_flag":"1"})");
    // The session token is no longer the server's default one.
    EXPECT_NE(net::CommUtils::getUsertoken(), net::ContentServerSettings::defaultToken());
    EXPECT_EQ((*net::CommUtils::getUserInfo())["user_name"].string(), "zhangsan");

    // Every activation logs in again.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    // A second activation sends a second call.
    EXPECT_TRUE(waitForCalls(990, 2));
}

TEST_F(AppDelegateTest, IncompleteCredentialsSendNothingAndARefusedLoginChangesNothing) {
    storeCredentials("zhangsan", nullptr);
    launch();
    // Lets pending work finish, so a late call would be caught.
    settle();
    EXPECT_TRUE(callsOf(990).empty());

    // An earlier session is seeded so the test can see that the refused login leaves it alone.
    net::CommUtils::setUsertoken("earlier-token");
    net::CommUtils::setuserInfo(foundation::Value::dictionary({{"user_name", "lisi"}}));
    storeCredentials("zhangsan", "00000000000000000000000000000000");  // a wrong password
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    ASSERT_TRUE(waitForCalls(990, 1));

    EXPECT_EQ(net::CommUtils::getUsertoken(), "earlier-token");
    EXPECT_EQ((*net::CommUtils::getUserInfo())["user_name"].string(), "lisi");
}

TEST_F(AppDelegateTest, TheDataStoreOpensOnFirstUseAndSavesAtTermination) {
    auto delegate = launch();
    const std::filesystem::path file = AppDelegate::applicationDocumentsDirectory() / "Miravel.sqlite";
    // Launch alone does not create the store file.
    EXPECT_FALSE(std::filesystem::exists(file));   // built on first use only

    store::ObjectContext* context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->insert("Note", {{"text", "笔记"}}));
    // Termination must save, since the file is reopened afterwards through a separate store.
    ui::Application::shared().terminate();

    auto reopened = store::ObjectStore::open(file);
    ASSERT_TRUE(reopened);
    const auto notes = reopened.value()->objects("Note");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes.value().size(), 1u);
}

TEST_F(AppDelegateTest, ADamagedStoreIsSetAsideAndAnUnopenableOneLeavesTheApplicationRunning) {
    const std::filesystem::path documents = AppDelegate::applicationDocumentsDirectory();
    // A plain-text file at the store's path makes a damaged database.
    std::ofstream(documents / "Miravel.sqlite") << "not a database, only text";
    auto delegate = launch();
    EXPECT_NE(delegate->managedObjectContext(), nullptr);
    // The damaged file is moved aside under a .corrupt name and a fresh store opens.
    EXPECT_TRUE(std::filesystem::exists(documents / "Miravel.sqlite.corrupt"));

    // A folder where the file should be: nothing opens, nothing ends the process.
    auto second = std::make_shared<AppDelegate>(router);
    std::filesystem::remove(documents / "Miravel.sqlite");
    // A directory at the store's path makes opening fail.
    std::filesystem::create_directories(documents / "Miravel.sqlite" / "inside");
    EXPECT_EQ(second->managedObjectContext(), nullptr);
    // Saving with no context must return without ending the process.
    second->saveContext();
    EXPECT_EQ(second->managedObjectContext(), nullptr);
}

}  // namespace
}  // namespace shell
