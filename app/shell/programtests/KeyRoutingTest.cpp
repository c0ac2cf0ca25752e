// Where the keys go, met as a desktop user meets the program: only to a field of the screen on
// top (a login opened over the comment editor takes them, Escape leaves it), to an alert while
// one is up (Return choosing its button), and from field to field of a form with Tab.
#include <gtest/gtest.h>

#include <net/codec/Hashes.h>
#include <net/service/CommUtils.h>
#include <screens/account/FeedBackViewController.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/RegViewController.h>
#include <screens/account/UpdatePasswordViewController.h>
#include <shell/BackNavigation.h>
#include <shell/widgets/CommentViewController.h>

#include <functional>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "ui/AlertPanel.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace shell::programtests {
namespace {

using screens::account::LoginViewController;

std::string enteredText(const ui::View& entry) {
    if (const auto* field = dynamic_cast<const ui::TextField*>(&entry)) return field->text();
    if (const auto* view = dynamic_cast<const ui::TextView*>(&entry)) return view->text();
    return "(not a text entry)";
}

class KeyRoutingTest : public ProgramTest {
protected:
    ~KeyRoutingTest() override {
        net::CommUtils::setuserInfo(std::nullopt);
        net::CommUtils::setUsertoken(std::nullopt);
    }

    bool isFocused(const ui::View* entry) const { return entry && entry->isFirstResponder(); }
};

// The reader's comment editor, logged out: Return asks for the login, which takes the keys that
// follow; Escape leaves it at once, and the editor gets the keys back with its text whole.
TEST_F(KeyRoutingTest, TheLoginOverTheCommentEditorTakesTheKeysUntilEscapeOrALoginEndsIt) {
    auto reader = push(screen_names::kNewsDetail,
                       foundation::Value::dictionary({{"title", "《唐诗三百首选读》"}, {"dataId", 301}, {"typeId", 6},
                                                      {"praisecount", 1},
                                                      {"resourseUrl", base() + "/res/book/1/index.xml"}}));
    ASSERT_TRUE(reader);
    const ui::View* commentIcon = buttonShowing(*driver_, "评论_图标");
    ASSERT_TRUE(commentIcon);
    ASSERT_TRUE(driver_->tap(*commentIcon));
    ASSERT_TRUE(waitForCalls(953, 1));
    ASSERT_TRUE(framesUntil([&] { return driver_->visibleAlert() != nullptr; }));   // 请登录
    ASSERT_TRUE(driver_->tapAlertButton("取消"));
    driver_->settle();
    auto* panel = dynamic_cast<CommentViewController*>(driver_->find([](const ui::View& v) {
        return dynamic_cast<const CommentViewController*>(&v) != nullptr;
    }));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(driver_->tap(*panel->viewWithTag(CommentViewController::kCommentBarTag)));
    driver_->settle();
    auto* editor = panel->viewWithTagAs<ui::TextView>(CommentViewController::kTextViewTag);
    ASSERT_TRUE(isFocused(editor));
    driver_->type("写得真好");

    const auto returnToTheLogin = [&] {
        EXPECT_TRUE(driver_->pressReturn());   // sends, and with nobody logged in asks for the login
        LoginViewController* login = presentedForm<LoginViewController>(*reader);
        EXPECT_TRUE(login);
        EXPECT_TRUE(login && isFocused(login->userName()));
        EXPECT_FALSE(isFocused(editor));
        return login;
    };
    LoginViewController* login = returnToTheLogin();
    ASSERT_TRUE(login);
    driver_->type("zhangsan");
    ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
    driver_->type("123");
    driver_->pressReturn();   // the login's fields give the keyboard up on Return
    EXPECT_EQ(login->userName()->text(), "zhangsan");
    EXPECT_EQ(login->pwd()->text(), "123");
    EXPECT_EQ(editor->text(), "写得真好");
    EXPECT_FALSE(driver_->type("x"));

    // Escape: the login goes at once; the editor has the keys again.
    EXPECT_TRUE(goBack(*window_));
    ASSERT_TRUE(framesUntil([&] { return reader->presentedViewController() == nullptr; }));
    driver_->settle();
    ASSERT_TRUE(panel->isEditorOpen());
    EXPECT_TRUE(isFocused(editor));
    driver_->type("！");
    EXPECT_EQ(editor->text(), "写得真好！");

    // Logged in through it, the comment goes with the text typed in the editor alone.
    login = returnToTheLogin();
    ASSERT_TRUE(login);
    driver_->type("zhangsan");
    driver_->moveFocus(ui::FocusMove::Next);
    driver_->type("123456");
    driver_->pressReturn();
    ASSERT_TRUE(driver_->tapText("登录"));
    ASSERT_TRUE(waitForCalls(990, 1));
    EXPECT_EQ(lastDataOf(990)["userName"], foundation::Value("zhangsan"));
    ASSERT_TRUE(framesUntil([&] { return reader->presentedViewController() == nullptr; }));
    driver_->settle();
    EXPECT_TRUE(isFocused(editor));
    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_EQ(lastDataOf(954), foundation::Value::dictionary({{"id", 301}, {"content", "写得真好！"}}));
}

// The registration form presented over the login takes the keys from the login's focused field:
// nothing typed goes under it, and Tab starts at the new form's first field.
TEST_F(KeyRoutingTest, AFormPresentedOverAFocusedFieldTakesTheKeysFromIt) {
    openAsTheProgramDoes(screen_names::kLogin, foundation::Value::dictionary({}));
    auto* login = presentedForm<LoginViewController>(*home_);
    ASSERT_TRUE(login);
    driver_->type("zhang");
    ASSERT_TRUE(driver_->tapText("注册"));
    auto* reg = presentedForm<screens::account::RegViewController>(*login);
    ASSERT_TRUE(reg);
    EXPECT_FALSE(driver_->type("san"));
    EXPECT_EQ(login->userName()->text(), "zhang");
    ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
    driver_->type("lisi");
    EXPECT_EQ(reg->userName()->text(), "lisi");
    EXPECT_EQ(login->userName()->text(), "zhang");
}

// Feedback sent: while its alert is up the keys are the alert's, and Return takes it away; the
// contact field keeps the focus and what is typed after goes into it.
TEST_F(KeyRoutingTest, AnAlertTakesTheKeysWhileItIsUpAndReturnChoosesItsButton) {
    openAsTheProgramDoes(screen_names::kFeedBack, foundation::Value::dictionary({}));
    auto* form = presentedForm<screens::account::FeedBackViewController>(*home_);
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver_->tap(*form->inputTextView()));
    driver_->type("很好用");
    ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
    ASSERT_TRUE(isFocused(form->connectTextField()));
    driver_->type("qq123");
    ASSERT_TRUE(driver_->tapText("反馈"));
    ASSERT_TRUE(framesUntil([&] { return driver_->visibleAlert() != nullptr; }));
    driver_->settle();
    EXPECT_EQ(driver_->visibleAlert()->message(), "反馈成功");
    EXPECT_EQ(lastDataOf(928), foundation::Value::dictionary({{"content", "很好用"}, {"contact", "qq123"}}));

    EXPECT_FALSE(driver_->type("qq"));
    EXPECT_FALSE(driver_->deleteBackward());
    EXPECT_FALSE(driver_->moveFocus(ui::FocusMove::Previous));
    EXPECT_EQ(form->connectTextField()->text(), "");
    EXPECT_EQ(form->inputTextView()->text(), "");
    EXPECT_TRUE(driver_->pressReturn());
    ASSERT_TRUE(framesUntil([&] { return driver_->visibleAlert() == nullptr; }));
    driver_->settle();   // faded out (what is typed as it fades is the field's already)
    EXPECT_TRUE(isFocused(form->connectTextField()));
    driver_->type("z");
    EXPECT_EQ(form->connectTextField()->text(), "z");
}

// Tab from field to field of every form, in the order they stand, round from the last to the
// first, and Shift+Tab back; with no field focused Tab starts at the first.
TEST_F(KeyRoutingTest, TabAndShiftTabWalkEveryFormsFieldsInTheOrderTheyStand) {
    struct Form {
        const char* name;
        std::function<std::vector<ui::View*>(ui::ViewController&)> fields;
    };
    const Form forms[] = {
        {screen_names::kLogin,
         [](ui::ViewController& c) {
             auto& f = dynamic_cast<LoginViewController&>(c);
             return std::vector<ui::View*>{f.userName(), f.pwd()};
         }},
        {screen_names::kReg,
         [](ui::ViewController& c) {
             auto& f = dynamic_cast<screens::account::RegViewController&>(c);
             return std::vector<ui::View*>{f.userName(), f.userPwd(), f.againPwd(), f.email(), f.phoneNumber(),
                                           f.idNumber()};
         }},
        {screen_names::kUpdatePassword,
         [](ui::ViewController& c) {
             auto& f = dynamic_cast<screens::account::UpdatePasswordViewController&>(c);
             return std::vector<ui::View*>{f.oldpassword(), f.newpassword(), f.againnewpassword()};
         }},
        {screen_names::kFeedBack,
         [](ui::ViewController& c) {
             auto& f = dynamic_cast<screens::account::FeedBackViewController&>(c);
             return std::vector<ui::View*>{f.inputTextView(), f.connectTextField()};
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        openAsTheProgramDoes(form.name, foundation::Value::dictionary({}));
        auto* stack = dynamic_cast<ui::NavigationController*>(home_->presentedViewController());
        ASSERT_TRUE(stack);
        ui::ViewController& screen = *stack->topViewController();
        const std::vector<ui::View*> fields = form.fields(screen);
        if (!isFocused(fields.front())) {
            ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));   // none focused: Tab starts at the first
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(isFocused(fields[i]));
            driver_->type("v" + std::to_string(i));
            ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
        }
        EXPECT_TRUE(isFocused(fields.front()));   // round from the last to the first
        ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Previous));
        EXPECT_TRUE(isFocused(fields.back()));
        ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Previous));
        EXPECT_TRUE(isFocused(fields[fields.size() - 2]));
        for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(enteredText(*fields[i]), "v" + std::to_string(i));
        goHomeByTheBackArrows();
        driver_->settle();
    }
}

}  // namespace
}  // namespace shell::programtests
