/*
 * Builds and runs the feedback form: a scroll view holding an opinion text view, a contact field
 * and two buttons, under the header. submit checks both fields and hands them to the shared
 * feedback service, with feedbackFinish as the callback. The destructor cancels any request still
 * registered for this controller. While the contact field is edited, the form slides up 100
 * points, and it goes back under the navigation bar when editing ends. Both slides find the form
 * again through kFormTag. The return key and touches outside the fields dismiss the keyboard.
 */
#include "screens/account/FeedBackViewController.h"

#include <foundation/Log.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {
namespace {

// Duration of both slides of the form: up when the contact field starts editing and back down when
// it ends.
constexpr double kFormMoveSeconds = 0.3;
// The size a button title has when the form sets none.
constexpr double kButtonFontSize = 15;

// Adds an image view showing the named image at `frame` to `parent` and returns it, so the caller
// can place the next piece under its frame.
std::shared_ptr<ui::ImageView> addFrameImage(ui::View& parent, const ui::Rect& frame, const char* name) {
    auto image = std::make_shared<ui::ImageView>(frame);
    image->setImage(ui::Image::named(name));
    parent.addSubview(image);
    return image;
}

}  // namespace

FeedBackViewController::FeedBackViewController() = default;

FeedBackViewController::~FeedBackViewController() {
    // Drops any feedback reply still pending for this controller, so the callback cannot reach an
    // object that is already gone.
    net::FeedBackNetWorkService::sharedFeedBackNetWorkService().cancelRequest(this);
}

void FeedBackViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    // W is the screen width and H the navigation bar height; the form fills the view below H.
    const double W = ui::Screen::main().bounds().width;
    const double H = net::CommUtils::navHeight();
    view().setBackgroundColor(shell::screenGrey());

    // The form first, so the header stays over it when it moves up.
    form_ = std::make_shared<ui::ScrollView>(ui::Rect{0, H, W, view().bounds().height - H});
    form_->setTag(kFormTag);
    view().addSubview(form_);
    // Each piece is placed from the maxY of the one above it: the opinion frame spans y 10–172,
    // the caption 192–217, the contact frame 227–262, and the buttons start at 282.
    const ui::Rect opinionFrame = addFrameImage(*form_, {10, 10, W - 20, 162}, "意见_输入框")->frame();
    // The text view sits 5 points inside the opinion frame image, which only draws the box.
    inputTextView_ = std::make_shared<shell::UIPlaceHolderTextView>(ui::Rect{15, 10, W - 30, 155}, "请在此输入您的宝贵意见");
    inputTextView_->setFont(ui::Font::systemFont(16));
    inputTextView_->setBackgroundColor(ui::Color::clearColor());
    inputTextView_->setDelegate(self<FeedBackViewController>());
    form_->addSubview(inputTextView_);
    const ui::Rect caption = addLabel(*form_, {10, opinionFrame.maxY() + 20, W - 20, 25}, "请留下您的联系方式", 16)->frame();
    const ui::Rect contactFrame = addFrameImage(*form_, {10, caption.maxY() + 10, W - 20, 35}, "联系_输入框")->frame();
    // The field is inset 5 points from the left of its frame image and 2 points below its top.
    connectTextField_ = std::make_shared<ui::TextField>(ui::Rect{15, contactFrame.y + 2, W - 28, 33});
    connectTextField_->setPlaceholder("QQ/邮箱/电话号码");
    connectTextField_->setFont(ui::Font::systemFont(14));
    connectTextField_->setTextColor(ui::Color::blackColor());
    connectTextField_->setBackgroundColor(ui::Color::clearColor());
    connectTextField_->setDelegate(self<FeedBackViewController>());
    form_->addSubview(connectTextField_);
    const double buttonsY = contactFrame.maxY() + 20;
    // The two 143-wide buttons keep 10-point margins: the left one at x 10, the right one at W −
    // 153, e.g. 222 on a 375-wide screen.
    addImageButton(*form_, {10, buttonsY, 143, 40}, "提交_正常", "提交_选中", "反馈", kButtonFontSize,
                   action(&FeedBackViewController::submit));
    // "取消" closes the form like the back arrow.
    addImageButton(*form_, {W - 153, buttonsY, 143, 40}, "取消_正常", "取消_选中", "取消", kButtonFontSize,
                   action(&FeedBackViewController::btnBack));

    addHeader("意见反馈");
    foundation::log::debug("swidth:", form_->contentSize().height);
}

// ---- the call and its reply ---------------------------------------------------------------------

void FeedBackViewController::submit() {
    // The opinion is checked before the contact; the first empty one gets an alert and the
    // keyboard, and nothing is sent.
    if (inputTextView_->text().empty()) {
        showAlert("温馨提示", "请输入反馈内容");
        inputTextView_->becomeFirstResponder();
        return;
    }
    if (connectTextField_->text().empty()) {
        showAlert("温馨提示", "请输入联系方式");
        connectTextField_->becomeFirstResponder();
        return;
    }
    // The typed texts are passed as they are, untrimmed; the reply arrives in feedbackFinish on
    // this controller.
    net::FeedBackNetWorkService::sharedFeedBackNetWorkService().requestFeedBack(
        &FeedBackViewController::feedbackFinish, self<FeedBackViewController>(), inputTextView_->text(),
        connectTextField_->text());
}

// A refused opinion stays typed, so the user can send it again.
void FeedBackViewController::feedbackFinish(const foundation::Value& reply) {
    // Any non-zero status returns with no alert at all; only status 0 clears both fields and
    // confirms.
    if (reply["status"].intValue() != 0) return;
    inputTextView_->setText("");
    connectTextField_->setText("");
    showAlert("温馨提示", "反馈成功");
}

// ---- typing -------------------------------------------------------------------------------------

bool FeedBackViewController::shouldChangeTextInRange(ui::TextView& textView, ui::TextRange, const std::string& replacement) {
    // Only a replacement that is exactly a newline, which is what the return key gives, is
    // refused, and it dismisses the keyboard; pasted text with newlines inside still goes in.
    if (replacement != "\n") return true;
    textView.resignFirstResponder();
    return false;
}

void FeedBackViewController::textFieldDidBeginEditing(ui::TextField&) {
    const double W = ui::Screen::main().bounds().width;
    ui::View& form = *view().viewWithTag(kFormTag);
    const ui::Rect now = form.frame();
    // The shift is relative to the current y, 100 points up from wherever the form is now; the
    // width is reset to the screen's.
    ui::View::animate(kFormMoveSeconds, [&form, now, W] { form.setFrame({0, now.y - 100, W, now.height}); });
}

void FeedBackViewController::textFieldDidEndEditing(ui::TextField&) {
    const double W = ui::Screen::main().bounds().width;
    const double H = net::CommUtils::navHeight();
    // Ending always puts the form back at H, under the navigation bar, whatever its y was, and
    // keeps its height.
    ui::View& form = *view().viewWithTag(kFormTag);
    const double height = form.frame().height;
    ui::View::animate(kFormMoveSeconds, [&form, W, H, height] { form.setFrame({0, H, W, height}); });
}

void FeedBackViewController::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // A touch outside the fields dismisses whichever keyboard is up.
    inputTextView_->resignFirstResponder();
    connectTextField_->resignFirstResponder();
}

}  // namespace screens::account
