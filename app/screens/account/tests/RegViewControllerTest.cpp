// The registration form: its checks in order, what call 929 carries, and the server's answers.
#include "screens/account/RegViewController.h"

#include <net/codec/Hashes.h>
#include <net/service/CommUtils.h>
#include <shell/BackNavigation.h>
#include <ui/Keyboard.h>
#include <ui/Screen.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

class RegTest : public testsupport::AccountTest {
protected:
    RegViewController* open() { return present<RegViewController>(shell::screen_names::kReg); }
    static void fillForm(RegViewController& form, const char* name, const char* password, const char* again,
                         const char* email) {
        form.userName()->setText(name);
        form.userPwd()->setText(password);
        form.againPwd()->setText(again);
        form.email()->setText(email);
    }
};

TEST_F(RegTest, TheFirstFailingCheckShakesItsFieldAndSaysWhy) {
    struct Case {
        const char* name;
        const char* password;
        const char* again;
        const char* email;
        int field;   // 0 name, 1 password, 2 repetition, 3 e-mail
        const char* message;
    };
    const Case cases[] = {
        {"", "", "", "", 0, "请输入用户名"},
        {"zhaoliu", "", "", "a@b.cn", 1, "请输入密码"},   // a blank repetition waits for the password
        {"zhaoliu", "secret", "", "a@b.cn", 2, "重复密码不一致"},
        {"zhaoliu", "secret", "secreT", "a@b.cn", 2, "重复密码不一致"},
        {"zhaoliu", "secret", "secret", "", 3, "请输入邮件"},
    };
    RegViewController* form = open();
    ui::TextField* fields[] = {form->userName(), form->userPwd(), form->againPwd(), form->email()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fillForm(*form, c.name, c.password, c.again, c.email);
        form->loginBtnClick();
        expectRejected(*fields[c.field], c.message);
    }
    settle();
    EXPECT_TRUE(callsOf(929).empty());
}

TEST_F(RegTest, ARegistrationSendsTheDigestWithoutTheIdentityNumberAndCloses) {
    RegViewController* form = open();
    fillForm(*form, "zhaoliu", "zl-2024", "zl-2024", "not checked here");   // the form does not judge e-mails
    form->phoneNumber()->setText("13700001111");
    form->idNumber()->setText("110101199001011234");
    form->loginBtnClick();
    EXPECT_TRUE(shows("正在加载"));
    ASSERT_TRUE(waitForCalls(929, 1));
    EXPECT_EQ(callsOf(929)[0].json, R"({"account":"zhaoliu","pwd":")" + net::md5("zl-2024") +
                                        R"(","email":"not checked here","mobile":"13700001111"})");
    EXPECT_EQ(alertMessage(), "请输入正确的邮箱");   // the server does
    dismissAlert();
    EXPECT_EQ(presented<RegViewController>(*root_), form);
    EXPECT_EQ(form->userPwd()->text(), "zl-2024");

    form->email()->setText("zhaoliu@example.com");
    form->loginBtnClick();
    ASSERT_TRUE(waitForCalls(929, 2));
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "注册成功");
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
    EXPECT_EQ(lastDataOf(929)["email"].string(), "zhaoliu@example.com");
}

TEST_F(RegTest, ATakenNameIsRefusedWithTheServersMessageAndCancelCloses) {
    RegViewController* form = open();
    fillForm(*form, "zhangsan", "x", "x", "z@example.com");
    form->loginBtnClick();
    ASSERT_TRUE(waitForCalls(929, 1));
    EXPECT_EQ(alertMessage(), "用户名已存在");
    dismissAlert();
    ASSERT_TRUE(driver_->tapText("取消"));
    driver_->settle();
    EXPECT_TRUE(rootPresentsNothing());
}

TEST_F(RegTest, ANetworkFailureKeepsTheForm) {
    server_->setFault("929", {.drop = true});
    RegViewController* form = open();
    fillForm(*form, "zhaoliu", "x", "x", "z@example.com");
    form->loginBtnClick();
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    driver_->settle();
    EXPECT_FALSE(shows("正在加载"));
    EXPECT_EQ(presented<RegViewController>(*root_), form);
    EXPECT_EQ(form->userName()->text(), "zhaoliu");
}

// Tab down the form: the identity number's row, which the keyboard would cover, shows above it
// with what is typed there, as does every row the focus reaches; with the keyboard gone the form
// stands where it did.
TEST_F(RegTest, EachFieldTheFocusReachesShowsAboveTheKeyboard) {
    RegViewController* form = open();
    ui::TextField* fields[] = {form->userName(), form->userPwd(), form->againPwd(),
                               form->email(), form->phoneNumber(), form->idNumber()};
    const auto onScreen = [](const ui::View& view) { return view.convertRectTo(view.bounds(), nullptr); };
    const ui::Rect nameWhereItBelongs = onScreen(*form->userName());
    ASSERT_TRUE(driver_->tap(*form->userName()));
    for (ui::TextField* field : fields) {
        SCOPED_TRACE(field->placeholder());
        if (!field->isFirstResponder()) {
            ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
        }
        ASSERT_TRUE(field->isFirstResponder());
        const ui::Rect shown = onScreen(*field);
        EXPECT_GE(shown.y, 0);
        EXPECT_LE(shown.maxY(), ui::Keyboard::frame().y);
    }
    driver_->type("110101199001011234");
    EXPECT_EQ(form->idNumber()->text(), "110101199001011234");
    ASSERT_TRUE(driver_->tap(*form->idNumber()));   // not under the keyboard: a finger reaches it

    ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));   // round to the first
    EXPECT_TRUE(form->userName()->isFirstResponder());
    EXPECT_EQ(onScreen(*form->userName()), nameWhereItBelongs);
    ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Previous));
    ASSERT_TRUE(form->idNumber()->resignFirstResponder());
    driver_->settle();
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(onScreen(*form->userName()), nameWhereItBelongs);
}

// While the form is lifted above the keyboard (for the telephone and identity numbers, on the 568
// and the 480 points' screens) its header stays: Escape reaches the back arrow
// and closes the form, and the status bar still lies on the red bar, as before the lift.
TEST_F(RegTest, EscapeClosesTheLiftedFormAndTheHeaderStaysUnderTheStatusBar) {
    for (const ui::Size screen : {ui::Size{320, 568}, ui::Size{320, 480}}) {
        SCOPED_TRACE(screen.height);
        show(root_, screen);
        RegViewController* form = open();
        ASSERT_NE(form, nullptr);
        const ui::ImagePtr before = driver_->snapshot();
        const int headerRows = int(net::CommUtils::navHeight() * ui::Screen::main().scale());
        const auto headerAsBefore = [&] {
            const ui::ImagePtr now = driver_->snapshot();
            int differing = 0;
            for (int y = 0; y < headerRows; ++y)
                for (int x = 0; x < now->pixelWidth(); ++x) {
                    const ui::Image::Rgba a = now->rgbaAt(x, y), b = before->rgbaAt(x, y);
                    differing += a.r != b.r || a.g != b.g || a.b != b.b;
                }
            return differing;
        };
        for (ui::TextField* field : {form->phoneNumber(), form->idNumber()}) {
            SCOPED_TRACE(field->placeholder());
            ASSERT_TRUE(field == form->phoneNumber() ? driver_->tap(*field) : driver_->moveFocus(ui::FocusMove::Next));
            driver_->settle();
            ASSERT_TRUE(field->isFirstResponder());
            EXPECT_GT(form->view().bounds().y, 0);   // lifted
            EXPECT_EQ(headerAsBefore(), 0);
        }
        EXPECT_TRUE(shell::goBack(*window_));   // the Escape key
        driver_->settle();
        EXPECT_TRUE(rootPresentsNothing());
    }
}

}  // namespace
}  // namespace screens::account
