// The password change form: its checks in order, the digests it sends, and a change that the
// next login (and the silent one) must follow.
#include "screens/account/UpdatePasswordViewController.h"

#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

// Logs in through the service, keeping what the login form keeps.
class Login final : public net::ServiceDelegate {
public:
    // The service calls this back with the server's answer; login() reads it once the call has
    // been logged.
    void loginFinish(const foundation::Value& reply) { this->reply = reply; }
    foundation::Value reply;
};

class UpdatePasswordTest : public testsupport::AccountTest {
protected:
    UpdatePasswordViewController* open() {
        return present<UpdatePasswordViewController>(shell::screen_names::kUpdatePassword);
    }
    // The server's answer to a login with this password.
    foundation::Value login(const std::string& name, const std::string& password) {
        auto caller = std::make_shared<Login>();
        // Counting the 990 calls made so far lets the wait below target this call, even after
        // earlier logins in the same test.
        const size_t before = callsOf(990).size();
        net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
            &Login::loginFinish, caller,
            foundation::Value::dictionary({{"userName", name},
                                           {"password", net::md5(password)},
                                           {"sys_type", "16"},
                                           {"version", "1.0.0"},
                                           {"login_flag", "1"}}));
        // EXPECT rather than ASSERT, because the function returns a value; on a timeout the reply
        // stays empty.
        EXPECT_TRUE(waitForCalls(990, before + 1));
        return caller->reply;
    }
    // The submit button (the title bar says "修改密码" too).
    ui::View* submitButton() const {
        // Matched by button type and title, because the title bar shows the same text in a
        // non-button view.
        return driver_->find([](const ui::View& v) {
            const auto* button = dynamic_cast<const ui::Button*>(&v);
            return button && button->currentTitle() == "修改密码";
        });
    }
    void logInAs(const std::string& name, const std::string& password) {
        const foundation::Value reply = login(name, password);
        ASSERT_EQ(reply["status"].intValue(), 0);
        // Stores the name with the password's digest, so loginPasswordDigest later returns md5 of
        // the password; the token and user info come from the reply.
        net::CommUtils::setLoginCredentials(name, net::md5(password));
        net::CommUtils::setUsertoken(reply["token"].string());
        net::CommUtils::setuserInfo(reply);
    }
};

TEST_F(UpdatePasswordTest, TheFirstFailingCheckShakesItsFieldAndSaysWhy) {
    struct Case {
        const char* old;
        const char* fresh;
        const char* again;
        // Indexes fields[] to pick the field that is expected to shake for this case.
        int field;   // 0 old, 1 new, 2 repeated
        const char* message;
    };
    const Case cases[] = {
        {"", "", "", 0, "请输入登录密码"},
        {"123456", "", "x", 1, "请输入新密码"},
        {"123456", "abc", "", 2, "请在输入一次新密码"},
        {"123456", "abc", "ABC", 2, "确认密码与新密码不一致"},   // case counts
    };
    UpdatePasswordViewController* form = open();
    ui::TextField* fields[] = {form->oldpassword(), form->newpassword(), form->againnewpassword()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fields[0]->setText(c.old);
        fields[1]->setText(c.fresh);
        fields[2]->setText(c.again);
        // Calls the submit action directly instead of tapping the button.
        form->loginBtnClick();
        expectRejected(*fields[c.field], c.message);
    }
    settle();
    // Checked once, after all four cases, so that none of the rejected forms sent a change
    // request.
    EXPECT_TRUE(callsOf(923).empty());
}

TEST_F(UpdatePasswordTest, AChangeSendsOnlyDigestsClosesAndTheNewPasswordLogsIn) {
    logInAs("zhangsan", "123456");
    ASSERT_TRUE(net::CommUtils::loginPasswordDigest("zhangsan"));
    UpdatePasswordViewController* form = open();
    fill(*form->oldpassword(), "123456");
    fill(*form->newpassword(), "n3w-pass");
    fill(*form->againnewpassword(), "n3w-pass");
    ASSERT_TRUE(driver_->tap(*submitButton()));
    ASSERT_TRUE(waitForCalls(923, 1));
    const auto call = callsOf(923)[0];
    // The body holds only the MD5 digests of the old and new passwords, and the target must not
    // contain the plain new password.
    EXPECT_EQ(call.json, R"({"old_pwd":")" + net::md5("123456") + R"(","new_pwd":")" + net::md5("n3w-pass") + R"("})");
    EXPECT_EQ(call.target.find("n3w-pass"), std::string::npos);
    EXPECT_EQ(alertMessage(), "密码修改成功");
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
    // The silent login goes on with the new password.
    EXPECT_EQ(net::CommUtils::loginPasswordDigest("zhangsan"), net::md5("n3w-pass"));

    // After the change, the server refuses the old password and accepts the new one.
    EXPECT_NE(login("zhangsan", "123456")["status"].intValue(), 0);
    EXPECT_EQ(login("zhangsan", "n3w-pass")["status"].intValue(), 0);
}

TEST_F(UpdatePasswordTest, ARefusalShowsTheServersMessageAndKeepsTheForm) {
    logInAs("zhangsan", "123456");
    UpdatePasswordViewController* form = open();
    // The server rejects this old password; the form stays open with its fields intact, and the
    // stored digest is unchanged.
    form->oldpassword()->setText("wrong");
    form->newpassword()->setText("abc");
    form->againnewpassword()->setText("abc");
    form->loginBtnClick();
    ASSERT_TRUE(waitForCalls(923, 1));
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "原密码错误");
    EXPECT_EQ(presented<UpdatePasswordViewController>(*root_), form);
    EXPECT_EQ(form->newpassword()->text(), "abc");
    EXPECT_EQ(net::CommUtils::loginPasswordDigest("zhangsan"), net::md5("123456"));
}

TEST_F(UpdatePasswordTest, CancelClosesTheFormAndSendsNothing) {
    // Text is typed first, to show that cancelling discards a partly filled form without sending
    // it.
    open()->newpassword()->setText("abc");
    ASSERT_TRUE(driver_->tapText("取消"));
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
    settle();
    EXPECT_TRUE(callsOf(923).empty());
}

}  // namespace
}  // namespace screens::account
