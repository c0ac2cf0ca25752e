// The feedback form: its checks, call 928, and typed text that survives a refusal or a failure.
#include "screens/account/FeedBackViewController.h"

#include <net/service/CommUtils.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

class FeedBackTest : public testsupport::AccountTest {
protected:
    // Presents the form by its shared screen name and returns it typed, so each test drives the
    // controller's own fields on the fixture's root.
    FeedBackViewController* open() { return present<FeedBackViewController>(shell::screen_names::kFeedBack); }
};

// The opinion is checked before the contact. With both empty, only the opinion's message shows.
// Once the opinion is filled, the refusal moves to the contact field with the "温馨提示" title.
TEST_F(FeedBackTest, EachEmptyInputIsNamedAndTakesTheFocus) {
    FeedBackViewController* form = open();
    form->submit();
    EXPECT_EQ(alertMessage(), "请输入反馈内容");
    EXPECT_TRUE(form->inputTextView()->isFirstResponder());
    dismissAlert();
    form->inputTextView()->setText("列表加载有点慢");
    form->submit();
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "请输入联系方式");
    EXPECT_TRUE(form->connectTextField()->isFirstResponder());
    dismissAlert();
    // Settling lets anything queued run first, so an empty list of call 928 shows that neither
    // refusal reached the server.
    settle();
    EXPECT_TRUE(callsOf(928).empty());
}

TEST_F(FeedBackTest, AnAcceptedOpinionEmptiesTheFormAndThanksTheUser) {
    FeedBackViewController* form = open();
    fill(*form->connectTextField(), "qq 10001");
    // The opinion carries '#', '&', '%' and '+', so the compared request data shows these
    // characters arriving unchanged.
    form->inputTextView()->setText("希望增加夜间模式 #1 & 50% + 更多");
    form->submit();
    ASSERT_TRUE(waitForCalls(928, 1));
    EXPECT_EQ(lastDataOf(928), foundation::Value::dictionary({{"content", "希望增加夜间模式 #1 & 50% + 更多"},
                                                                {"contact", "qq 10001"}}));
    EXPECT_EQ(alertMessage(), "反馈成功");
    EXPECT_EQ(form->inputTextView()->text(), "");
    EXPECT_EQ(form->connectTextField()->text(), "");
    EXPECT_EQ(presented<FeedBackViewController>(*root_), form);   // the form stays open
}

TEST_F(FeedBackTest, ARefusedOrFailedSendKeepsWhatWasTyped) {
    FeedBackViewController* form = open();
    form->inputTextView()->setText("界面很好");
    form->connectTextField()->setText("13800000000");
    // Only the first 928 send is dropped, which brings up the common network notice. The second
    // send reaches the server and gets its refusal.
    server_->setFault("928", {.drop = true, .times = 1});
    form->submit();
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    EXPECT_EQ(form->inputTextView()->text(), "界面很好");
    EXPECT_EQ(form->connectTextField()->text(), "13800000000");

    form->inputTextView()->setText(" \n ");   // blanks only: the server refuses them
    form->submit();
    // The wait is for the second recorded call. The unchanged fields and the absent alert
    // afterwards show that a refused reply leaves the form as typed.
    ASSERT_TRUE(waitForCalls(928, 2));
    EXPECT_EQ(form->inputTextView()->text(), " \n ");
    EXPECT_EQ(form->connectTextField()->text(), "13800000000");
    EXPECT_EQ(driver_->visibleAlert(), nullptr);   // a refusal says nothing
}

TEST_F(FeedBackTest, ReturnClosesTheOpinionsKeyboardAndTheFormMakesRoomForTheContact) {
    FeedBackViewController* form = open();
    // The form's resting top equals the navigation height. Each contact edit lifts it by 100 from
    // where it stands: top, then top-100, then top-200, then back to top.
    const double top = net::CommUtils::navHeight();
    ASSERT_TRUE(driver_->tap(*form->inputTextView()));
    driver_->type("第一行");
    driver_->pressReturn();
    EXPECT_EQ(form->inputTextView()->text(), "第一行");
    // Return in the opinion view ends editing instead of adding a line break, so the text keeps no
    // newline.
    EXPECT_FALSE(form->inputTextView()->isFirstResponder());

    ASSERT_TRUE(driver_->tap(*form->connectTextField()));
    driver_->settle();
    EXPECT_EQ(form->form()->frame().y, top - 100);
    // Editing again from there moves it up once more; the end always puts it back under the bar.
    form->textFieldDidBeginEditing(*form->connectTextField());
    driver_->settle();
    EXPECT_EQ(form->form()->frame().y, top - 200);
    form->connectTextField()->resignFirstResponder();
    driver_->settle();
    EXPECT_EQ(form->form()->frame().y, top);
    // A tag lookup in the screen's hierarchy finds the same view that form() returns and that the
    // lift moves.
    EXPECT_EQ(form->view().viewWithTag(FeedBackViewController::kFormTag), form->form());
}

}  // namespace
}  // namespace screens::account
