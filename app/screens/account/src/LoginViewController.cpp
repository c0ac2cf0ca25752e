/*
 * Runs the login form: name and password rows, an eye that shows the password while pressed,
 * buttons to log in or register, and a link to password recovery. loginBtnClick checks both fields
 * and records the name and an MD5 digest of the password as sent. It then calls the shared login
 * service with loginFinish as the callback. loginFinish saves these recorded values, not the
 * current field texts, as the login. The name last tried is kept in user defaults and restored on
 * the next visit, and the destructor cancels any pending reply for this controller.
 */
#include "screens/account/LoginViewController.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <ui/Gestures.h>
#include <ui/Image.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {
namespace {

// Written on every reply: the next visit starts with the name last tried.
constexpr const char* kLastTriedNameKey = "loginuerName";

}  // namespace

LoginViewController::LoginViewController() = default;

LoginViewController::~LoginViewController() { net::LoginNetWorkService::sharedLoginNetWorkService().cancelRequest(this); }

// ---- life cycle ---------------------------------------------------------------------------------

void LoginViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    const double W = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    // offset comes from formOffset for this width and shifts the eye's touch area, and on one
    // width the eye image too.
    const double offset = formOffset(W);

    view().setBackgroundColor(shell::screenGrey());
    addHeader("登录");

    userName_ = addRow(" 用户名 :", N + 30, 16);
    userName_->setPlaceholder("请输入用户名");
    // An empty stored name leaves the placeholder showing.
    const std::string lastTried = net::CommUtils::userDefaults().stringForKey(kLastTriedNameKey);
    if (!lastTried.empty()) userName_->setText(lastTried);
    pwd_ = addRow("密码 :", N + 85, 16, 189);
    pwd_->setSecureTextEntry(true);
    addEye(offset, N);

    // Both buttons sit at N + 140 in the left and right slots; the recovery link at N + 195 takes
    // the right slot's x.
    addImageButton(view(), leftButtonFrame(N + 140), "注册_正常", "注册_选中", "登录", 16,
              action(&LoginViewController::loginBtnClick));
    addImageButton(view(), rightButtonFrame(N + 140), "取消_正常", "取消_选中", "注册", 16, action(&LoginViewController::reg));
    auto find = std::make_shared<ui::Button>(ui::Rect{rightButtonFrame(0).x, N + 195, 80, 35});
    find->setBackgroundColor(ui::Color::clearColor());
    find->setTitle("找回密码", ui::ControlStateNormal);
    find->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
    find->titleLabel().setFont(ui::Font::systemFont(12));
    find->titleLabel().setTextAlignment(ui::TextAlignment::Right);
    // The router call is wrapped because the target receives the control, which findPwd does not
    // take.
    find->addTarget([findPassword = action(&LoginViewController::findPwd)](ui::Control&) { findPassword(); },
                    ui::ControlEventTouchUpInside);
    view().addSubview(find);
    // The keys go to the form from the start: a desktop user types before touching a field.
    userName_->becomeFirstResponder();
}

// The eye image is decoration; the clear area laid over it takes the touches.
void LoginViewController::addEye(double offset, double top) {
    const ui::Rect field = pwd_->frame();
    // p is 32 points left of the password field's right edge.
    const double p = field.x + field.width - 32;
    // On a 414-wide screen the eye is placed by offset, at p + offset − 20; on every other width
    // it sits at p + 20.
    const double eyeX = ui::Screen::main().bounds().width == 414 ? p + offset - 20 : p + 20;
    auto eye = std::make_shared<ui::Button>(ui::Rect{eyeX, top + 98, 21, 12});
    eye->setBackgroundImage(ui::Image::named("显示密码"), ui::ControlStateNormal);
    view().addSubview(eye);

    // The 60×60 clear area, larger than the 21×12 image, starts 50 points left of the field's
    // right edge, shifted by offset.
    auto area = std::make_shared<ui::Button>(ui::Rect{offset + field.x + field.width - 50, top + 85, 60, 60});
    area->setBackgroundColor(ui::Color::clearColor());
    area->setTag(kEyeAreaTag);
    auto show = action(&LoginViewController::eyebtn);
    auto hide = action(&LoginViewController::eyebtn2);
    // Touch-down reveals the password through eyebtn, which also takes the keyboard away.
    area->addTarget([show](ui::Control&) { show(); }, ui::ControlEventTouchDown);
    // Lifting the finger anywhere hides the text again, also after it slid off the area.
    area->addTarget([hide](ui::Control&) { hide(); }, ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside);
    // The long-press handler holds only a weak pointer, so the recognizer does not keep the
    // controller alive and skips one that is gone.
    std::weak_ptr<LoginViewController> weak = self<LoginViewController>();
    area->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& press) {
        if (auto self = weak.lock()) self->eyePress(press);
    }));
    view().addSubview(area);
}

// ---- the call and its reply ---------------------------------------------------------------------

void LoginViewController::loginBtnClick() {
    // An empty name or password goes to rejectField and nothing is sent; the name is checked
    // first.
    if (userName_->text().empty()) return rejectField(*userName_);
    if (pwd_->text().empty()) return rejectField(*pwd_);
    showHUD("加载中");
    sentUserName_ = userName_->text();   // sent as typed, spaces and all
    // Only the MD5 digest of the password is sent and later saved, not the typed text; keeping
    // both sent values means edits made while waiting do not change what is stored.
    sentPasswordDigest_ = net::md5(pwd_->text());
    // The reply arrives in loginFinish, and a failed request in requestFail.
    net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
        &LoginViewController::loginFinish, self<LoginViewController>(),
        foundation::Value::dictionary({{"userName", sentUserName_},
                                       {"password", sentPasswordDigest_},
                                       {"sys_type", "16"},
                                       {"version", "1.0.0"},
                                       {"login_flag", "1"}}));
}

void LoginViewController::loginFinish(const foundation::Value& reply) {
    // Stored before the status check, so even a refused name comes back on the next visit.
    net::CommUtils::userDefaults().set(kLastTriedNameKey, sentUserName_);
    hideHUD();
    if (reply["status"].intValue() != 0) {
        showAlert("温馨提示", reply["message"].string());
        return;
    }
    // Each of the three saves runs even if an earlier one failed; unsaved ends holding the last
    // error, and any error at all brings the notice.
    std::error_code unsaved = net::CommUtils::setLoginCredentials(sentUserName_, sentPasswordDigest_);
    if (const std::error_code failed = net::CommUtils::setUsertoken(reply["token"].string())) unsaved = failed;
    if (const std::error_code failed = net::CommUtils::setuserInfo(reply)) unsaved = failed;
    // On success the form closes whether or not the login was kept; the notice follows the
    // dismissal.
    dismissViewController(true);
    if (unsaved) showAlert("温馨提示", kLoginNotKeptMessage);
}

void LoginViewController::requestFail() {
    hideHUD();
    AccountFormViewController::requestFail();
}

// ---- the other forms ----------------------------------------------------------------------------

void LoginViewController::reg() {
    // Both forms open through the router in a navigation controller presented over this one.
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kReg);
}

void LoginViewController::findPwd() {
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kFindPassword);
}

// ---- touches ------------------------------------------------------------------------------------

void LoginViewController::eyebtn() {
    // Leaves editing before showing the text in the clear.
    pwd_->resignFirstResponder();
    pwd_->setSecureTextEntry(false);
    foundation::log::debug("btn press");
}

void LoginViewController::eyebtn2() {
    pwd_->setSecureTextEntry(true);
    foundation::log::debug("eye btn 222");
}

void LoginViewController::eyePress(ui::GestureRecognizer& press) {
    pwd_->resignFirstResponder();
    // Only the end or cancellation of the press hides the text; earlier states just keep the
    // keyboard away.
    if (press.state() != ui::GestureState::Ended && press.state() != ui::GestureState::Cancelled) return;
    pwd_->setSecureTextEntry(true);
    std::weak_ptr<LoginViewController> weak = self<LoginViewController>();
    // The text is hidden now and again 0.1 s later, through a weak pointer, so a controller gone
    // by then is skipped.
    foundation::RunLoop::current().postDelayed(0.1, [weak] {
        if (auto self = weak.lock()) self->delayUpdatePassword();
    });
}

void LoginViewController::delayUpdatePassword() { pwd_->setSecureTextEntry(true); }

void LoginViewController::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // The two calls in a row leave the keyboard on the password field.
    userName_->becomeFirstResponder();
    pwd_->becomeFirstResponder();
}

}  // namespace screens::account
