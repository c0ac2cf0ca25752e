// The login form against the stand-in server: what it checks before sending, the exact request,
// what a login keeps and where, refusals and failures, and the password eye.
#include "screens/account/LoginViewController.h"

#include <foundation/Log.h>
#include <net/codec/Hashes.h>
#include <net/service/CommUtils.h>
#include <screens/account/FindPasswordViewController.h>
#include <screens/account/RegViewController.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

class LoginTest : public testsupport::AccountTest {
protected:
    // Presents the login form by its shared screen name and returns it typed.
    LoginViewController* open() { return present<LoginViewController>(shell::screen_names::kLogin); }
    // Fills both fields and taps the "登录" title. It asserts only that the tap landed, so callers
    // wait for call 990 themselves.
    void logIn(LoginViewController& login, const std::string& name, const std::string& password) {
        fill(*login.userName(), name);
        fill(*login.pwd(), password);
        ASSERT_TRUE(driver_->tapText("登录"));
    }
};

TEST_F(LoginTest, AnEmptyFieldShakesAndTakesTheFocusAndNothingIsSent) {
    struct Case {
        const char* name;
        const char* password;
        bool nameShakes;
    };
    // The name is checked first: with both empty only the name shakes, and the password shakes
    // only once a name is filled.
    const Case cases[] = {{"", "", true}, {"", "123456", true}, {"zhangsan", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        LoginViewController* login = open();
        login->userName()->setText(c.name);
        login->pwd()->setText(c.password);
        login->loginBtnClick();
        ui::TextField& rejected = c.nameShakes ? *login->userName() : *login->pwd();
        EXPECT_TRUE(isShaking(rejected));
        EXPECT_TRUE(rejected.isFirstResponder());
        EXPECT_FALSE(isShaking(c.nameShakes ? *login->pwd() : *login->userName()));
        EXPECT_EQ(driver_->visibleAlert(), nullptr);   // no text, only the shake
        // Each case closes its form before the next open, so every case starts from a newly
        // presented, empty form.
        login->btnBack();
        driver_->settle();
    }
    settle();
    EXPECT_TRUE(callsOf(990).empty());
}

TEST_F(LoginTest, ALoginSendsTheDigestInKeyOrderKeepsTheSessionAndCloses) {
    std::vector<std::string> logged;
    std::mutex logLock;
    // Every log line written during the login is captured, and the previous sink is put back once
    // the call is recorded. The mutex serialises appends in case lines arrive on several threads.
    const auto previous = foundation::log::setSink([&](foundation::log::Level, std::string_view line) {
        std::lock_guard lock(logLock);
        logged.emplace_back(line);
    });
    LoginViewController* login = open();
    logIn(*login, "zhangsan", "123456");
    ASSERT_TRUE(waitForCalls(990, 1));
    foundation::log::setSink(previous);

    const std::string digest = "e10adc3949ba59abbe56e057f20f883e";
    // The request is compared as one JSON string, so key order and the fixed sys_type, version and
    // login_flag values are all held. The password travels only as the digest.
    EXPECT_EQ(callsOf(990)[0].json, R"({"userName":"zhangsan","password":")" + digest +
                                        R"(","sys_type":"16","version":"1.0.0","login_flag":"1"})");
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
    // A login keeps the user info and the token, readable again through getUsertoken. It also
    // keeps the digest under the user's name.
    const auto user = net::CommUtils::getUserInfo();
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["user_name"].string(), "zhangsan");
    const std::string token = (*user)["token"].string();
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(net::CommUtils::getUsertoken(), token);
    EXPECT_EQ(net::CommUtils::loginPasswordDigest("zhangsan"), digest);
    EXPECT_EQ(defaults_.stringForKey("loginusername"), "zhangsan");
    EXPECT_EQ(defaults_.stringForKey("loginuerName"), "zhangsan");

    // Only the secret store holds the digest or the token, and only the user may read it.
    ASSERT_FALSE(defaults_.synchronize());   // written through anyway; nothing waits in memory
    // Every regular file under the test home except the secrets file is read byte for byte and
    // must contain neither the digest nor the token.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
        if (!entry.is_regular_file() || entry.path() == net::CommUtils::secretsFile()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find(digest), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
    }
    struct stat info {};
    ASSERT_EQ(::stat(net::CommUtils::secretsFile().c_str(), &info), 0);
    // Only the owner's read and write permission bits may be set on the secrets file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find(digest), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

TEST_F(LoginTest, ARefusalShowsTheServersMessageKeepsTheFormAndIsRememberedForTheNextVisit) {
    LoginViewController* login = open();
    logIn(*login, "  zhangsan", "a");   // sent as typed, spaces and all
    ASSERT_TRUE(waitForCalls(990, 1));
    const foundation::Value sent = lastDataOf(990);
    EXPECT_EQ(sent["userName"].string(), "  zhangsan");
    EXPECT_EQ(sent["password"].string(), net::md5("a"));   // a digest even for one character
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "用户名或密码错误");
    EXPECT_EQ(presented<LoginViewController>(*root_), login);
    EXPECT_EQ(login->pwd()->text(), "a");
    // A refusal stores no session and no digest for the typed name.
    EXPECT_FALSE(net::CommUtils::getUserInfo());
    EXPECT_FALSE(net::CommUtils::loginPasswordDigest("  zhangsan"));
    dismissAlert();
    login->btnBack();
    driver_->settle();

    // The next visit's form opens with the refused name already filled in, leading spaces kept.
    EXPECT_EQ(open()->userName()->text(), "  zhangsan");
}

TEST_F(LoginTest, ANetworkFailureHidesTheOverlayAndShowsTheCommonNotice) {
    // Dropping call 990's reply makes the send fail as a network error rather than a refusal.
    server_->setFault("990", {.drop = true});
    LoginViewController* login = open();
    logIn(*login, "zhangsan", "123456");
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    driver_->settle();
    // The loading overlay must be gone once the failure notice shows.
    EXPECT_FALSE(shows("加载中"));
    EXPECT_EQ(presented<LoginViewController>(*root_), login);
    EXPECT_FALSE(net::CommUtils::getUserInfo());
}

TEST_F(LoginTest, ThePasswordShowsOnlyWhileTheFingerRestsOnTheEye) {
    LoginViewController* login = open();
    login->pwd()->setText("123456");
    ui::View* eye = driver_->findByTag(LoginViewController::kEyeAreaTag);
    ASSERT_NE(eye, nullptr);
    const ui::Rect area = eye->convertRectTo(eye->bounds(), nullptr);
    const ui::Point centre{area.x + area.width / 2, area.y + area.height / 2};

    // Pressing the eye reveals the password at once, and lifting on the eye hides it again.
    driver_->window().beginTouch(1, centre);
    EXPECT_FALSE(login->pwd()->isSecureTextEntry());
    driver_->window().endTouch(1, centre);
    EXPECT_TRUE(login->pwd()->isSecureTextEntry());

    // Slid off the eye before lifting.
    driver_->window().beginTouch(1, centre);
    // The touch moves 200 points below the eye before lifting, and the password is still hidden on
    // release.
    driver_->window().moveTouch(1, {centre.x, centre.y + 200});
    driver_->window().endTouch(1, {centre.x, centre.y + 200});
    EXPECT_TRUE(login->pwd()->isSecureTextEntry());

    // A long press keeps it shown until the finger lifts, with the keyboard away.
    login->pwd()->becomeFirstResponder();
    driver_->window().beginTouch(1, centre);
    // After a one-second hold the password shows and the keyboard is dismissed. Hiding after the
    // lift is checked 0.2 seconds later.
    driver_->advance(1.0);
    EXPECT_FALSE(login->pwd()->isSecureTextEntry());
    EXPECT_FALSE(login->pwd()->isFirstResponder());
    driver_->window().endTouch(1, centre);
    driver_->advance(0.2);
    EXPECT_TRUE(login->pwd()->isSecureTextEntry());
}

TEST_F(LoginTest, TheFormIsPlacedForEachScreenWidthAndOpensTheOtherForms) {
    struct Case {
        double width;
        double offset;
    };
    // Expected offsets per width: 320 gives 0, 375 gives 27, 414 gives 48. The name field's x is
    // offset plus 94, so 375 gives 121. The password field's width stays 189 at each width.
    for (const Case c : {Case{320, 0}, Case{375, 27}, Case{414, 48}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(formOffset(c.width), c.offset);
        // A new root is shown at each width, 736 high, so each form is laid out from scratch for
        // that width.
        root_ = std::make_shared<shell::BaseViewController>();
        show(root_, {c.width, 736});
        LoginViewController* login = open();
        EXPECT_EQ(login->userName()->frame().x, c.offset + 94);
        EXPECT_EQ(login->pwd()->frame().width, 189);
        EXPECT_EQ(login->titleLabel()->text(), "登录");
    }
    // The last form, at width 414, opens registration, whose back closes it. Tapping "找回密码" then
    // presents the recovery form over the login.
    LoginViewController* login = presented<LoginViewController>(*root_);
    login->reg();
    driver_->settle();
    ASSERT_NE(presented<RegViewController>(*login), nullptr);
    presented<RegViewController>(*login)->btnBack();
    driver_->settle();
    EXPECT_EQ(login->presentedViewController(), nullptr);
    ASSERT_TRUE(driver_->tapText("找回密码"));
    driver_->settle();
    EXPECT_NE(presented<FindPasswordViewController>(*login), nullptr);
}

}  // namespace
}  // namespace screens::account
