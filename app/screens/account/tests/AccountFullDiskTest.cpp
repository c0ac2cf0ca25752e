// The account screens with the application's home on a full disk, a small file system of the
// test's own filled up: a login the disk cannot keep holds for the run (the comment that asked
// for it goes, the settings menu shows the user) and the user hears that the next start will
// not find it; a logout and a new password likewise; the store keeps the session it had whole,
// and the next activation's silent login keeps the new one once there is room again.
#include <testkit/SmallDisk.h>

#include <foundation/AppFolders.h>
#include <net/codec/Hashes.h>
#include <net/json/JSONTextParser.h>
#include <net/service/CommUtils.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/SettingViewController.h>
#include <shell/widgets/CommentViewController.h>
#include <store/SecretStore.h>
#include <ui/TextView.h>

#include <optional>

#include "AppFrameTestSupport.h"

namespace screens::account {
namespace {

constexpr const char* kLoginNotKept = "温馨提示/登录信息无法保存，下次启动需重新登录";
constexpr const char* kLogoutNotKept = "温馨提示/注销状态无法保存，下次启动将自动登录";
constexpr const char* kPasswordNotKept = "温馨提示/密码修改成功，登录信息无法保存，下次启动需重新登录";

class AccountFullDiskTest : public testsupport::AppFrameTest {
protected:
    AccountFullDiskTest() {
        if (!disk_.ready()) return;
        foundation::AppFolders::setShared(disk_.path() + "/home");
        diskDefaults_.emplace(foundation::AppFolders::shared().preferences() / "defaults.json");
        net::CommUtils::setUserDefaults(*diskDefaults_);
    }
    ~AccountFullDiskTest() override {
        net::CommUtils::setUserDefaults(defaults_);
        foundation::AppFolders::setShared(home_);   // what the frame writes as it goes lands in the test's folder
    }

    // The user of the session the secret store's file holds, as the next start reads it.
    static std::string storedUser() {
        const auto record = store::SecretStore(net::CommUtils::secretsFile()).secret("userLoginInfo", "");
        const auto user = record ? net::JSONTextParser().objectWithString(*record) : std::nullopt;
        return user ? (*user)["user_name"].string() : "(nobody)";
    }
    std::string alertOf(ui::Driver& driver) {
        const ui::AlertPanel* alert = driver.visibleAlert();
        return alert ? alert->title() + "/" + alert->message() : "(none)";
    }
    // The form's own "登录" button, not the captions that read the same.
    static bool isLoginButton(const ui::View& view) {
        const auto* button = dynamic_cast<const ui::Button*>(&view);
        return button && button->currentTitle() == "登录" && button->frame().width == 143;
    }

    testkit::SmallDisk disk_;
    std::optional<foundation::UserDefaults> diskDefaults_;
};

TEST_F(AccountFullDiskTest, ACommentThatAskedForALoginTheDiskCannotKeepGoesOn) {
    if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    ASSERT_TRUE(disk_.fill(0));
    // The panel's host presents the login form when the panel asks, as the reading screens do.
    const auto logins = shell::CommentViewController::observeLoginRequests(root_->view(), [this] {
        shell::ScreenRouter::shared().presentInNavigationController(*root_, shell::screen_names::kLogin);
    });
    const auto panel = shell::CommentViewController::openOver(root_->view(), 201);
    ASSERT_TRUE(waitFor([&] { return driver_->visibleAlert() != nullptr; }));
    EXPECT_EQ(alertMessage(), "请登录");
    ASSERT_TRUE(driver_->tapAlertButton("确定"));
    driver_->settle();
    LoginViewController* login = presented<LoginViewController>(*root_);
    ASSERT_NE(login, nullptr);

    fill(*login->userName(), "zhangsan");
    fill(*login->pwd(), "123456");
    ASSERT_TRUE(driver_->tap(*driver_->find(isLoginButton)));
    ASSERT_TRUE(waitForCalls(990, 1));
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
    EXPECT_EQ(alertOf(*driver_), kLoginNotKept);
    dismissAlert();
    EXPECT_EQ(storedUser(), "(nobody)");

    // Sent again, the comment goes with the login this run holds.
    ASSERT_TRUE(driver_->tap(*panel->viewWithTag(shell::CommentViewController::kCommentBarTag)));
    driver_->settle();
    ASSERT_TRUE(driver_->type("写点什么"));
    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_TRUE(shows("评论成功"));
}

TEST_F(AccountFullDiskTest, TheSettingsMenuFollowsTheSessionOfTheRunAndSaysWhatTheDiskCannotKeep) {
    if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    SettingViewController& menu = launch();
    ASSERT_TRUE(waitForCalls(902, 1));   // the version check at start; a newer version is let be
    if (d().visibleAlert()) {
        ASSERT_TRUE(d().tapAlertButton("取消"));
    }
    logIn(menu, "zhangsan", "123456");
    EXPECT_EQ(alertText(), "(none)");
    ASSERT_EQ(storedUser(), "zhangsan");

    ASSERT_TRUE(disk_.fill(0));
    ASSERT_TRUE(d().tapText("注销"));
    d().settle();
    EXPECT_EQ(alertText(), kLogoutNotKept);
    ASSERT_TRUE(d().tapAlertButton("确定"));
    d().settle();
    EXPECT_TRUE(seen("登录"));
    EXPECT_FALSE(seen("zhangsan"));
    EXPECT_EQ(storedUser(), "zhangsan");   // what the store had stays whole

    // A new user registers (which keeps nothing on the disk) and logs in.
    registerFromTheMenu(menu, "zhaoliu", "first-1");
    logIn(menu, "zhaoliu", "first-1");
    EXPECT_EQ(alertText(), kLoginNotKept);
    ASSERT_TRUE(d().tapAlertButton("确定"));
    d().settle();
    EXPECT_TRUE(seen("zhaoliu"));
    EXPECT_TRUE(seen("注销"));
    EXPECT_EQ(storedUser(), "zhangsan");

    // A new password the disk cannot keep is the one of the run; the user hears the next start
    // will ask for it.
    changePassword(menu, "first-1", "second-2");
    EXPECT_EQ(alertText(), kPasswordNotKept);
    ASSERT_TRUE(d().tapAlertButton("确定"));
    d().settle();

    // With room again, the silent login of the next activation keeps the session of the run.
    disk_.release();
    const size_t logins = callsOf(990).size();
    app_->resignActive();
    app_->becomeActive();
    ASSERT_TRUE(waitForCalls(990, logins + 1));
    EXPECT_EQ(lastDataOf(990)["userName"].string(), "zhaoliu");
    EXPECT_EQ(lastDataOf(990)["password"].string(), net::md5("second-2"));
    EXPECT_EQ(storedUser(), "zhaoliu");
    EXPECT_EQ(store::SecretStore(net::CommUtils::secretsFile()).accounts("loginuserPwd"), std::vector<std::string>{"zhaoliu"});
}

}  // namespace
}  // namespace screens::account
