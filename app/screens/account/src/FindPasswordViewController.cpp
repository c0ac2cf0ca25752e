/*
 * Runs the password-recovery form: one user-name row and a button that sends the name to the
 * shared recovery service. On a reply with status 0, the e-mail and mobile the server returned are
 * offered as choices. Systems from 8.0 get an alert controller; older ones get an action sheet.
 * Picking a choice opens a mailto: or tel: address from the RecoveryAddress builders, and a text
 * they refuse opens nothing. The returned values are also kept in user defaults, because the
 * sheet's callback receives only an index.
 */
#include "screens/account/FindPasswordViewController.h"

#include <foundation/Log.h>
#include <foundation/UserDefaults.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <ui/AlertController.h>
#include <ui/Application.h>
#include <ui/Screen.h>

#include "FormPieces.h"
#include "screens/account/RecoveryAddress.h"

namespace screens::account {
namespace {

// User-defaults keys under which findFinish stores the returned e-mail and mobile;
// clickedButtonAtIndex reads them back.
constexpr const char* kEmailKey = "findEmail";
constexpr const char* kPhoneKey = "findPhone";

// What "%@" of a reply value shows, with nothing for an absent one.
std::string textOf(const foundation::Value& value) { return value.isNull() ? std::string() : value.description(); }

// A server text that is not one plain address opens nothing.
void open(const std::optional<std::string>& address, const char* what) {
    // A nullopt from the address builders means the text failed their checks; it is logged and the
    // user sees nothing.
    if (!address) {
        foundation::log::warning("the ", what, " of the recovery reply is malformed: nothing opened");
        return;
    }
    ui::Application::shared().openURL(*address);
}

// Each wraps the builder for its kind and names that kind in the warning.
void openMail(const std::string& email) { open(mailtoAddress(email), "e-mail address"); }
void openPhone(const std::string& mobile) { open(telAddress(mobile), "mobile number"); }

}  // namespace

FindPasswordViewController::FindPasswordViewController() = default;

FindPasswordViewController::~FindPasswordViewController() {
    // Cancels any pending recovery reply for this controller before it is destroyed.
    net::FindPasswordNetWorkService::sharedFindPasswordNetWorkService().cancelRequest(this);
}

void FindPasswordViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    const double W = ui::Screen::main().bounds().width;
    const double H = net::CommUtils::navHeight();
    view().setBackgroundColor(shell::screenGrey());
    addHeader("找回密码");
    // The row sits 35 points under the navigation bar, and the button at H + 100, centred by (W −
    // 223) / 2.
    userName_ = addRow(" 用户名 :", H + 35, 16);
    userName_->setPlaceholder("登录账号");
    addImageButton(view(), {(W - 223) / 2, H + 100, 223, 40}, "登录按钮", "登录按钮_选中", "找回密码", 16,
                   action(&FindPasswordViewController::email))
        ->setTag(kSendTag);
}

// ---- the call and its reply ---------------------------------------------------------------------

void FindPasswordViewController::email() {
    // An empty name goes to rejectField and nothing is sent.
    if (userName_->text().empty()) return rejectField(*userName_);
    // The HUD shown here is hidden by whichever of findFinish and requestFail ends the call.
    showHUD("加载中");
    net::FindPasswordNetWorkService::sharedFindPasswordNetWorkService().requestFindPassword(
        &FindPasswordViewController::findFinish, self<FindPasswordViewController>(), userName_->text());
}

void FindPasswordViewController::findFinish(const foundation::Value& reply) {
    hideHUD();
    // A non-zero status shows the server's message and stores nothing.
    if (reply["status"].intValue() != 0) {
        showAlert("温馨提示", reply["message"].string());
        return;
    }
    auto& defaults = net::CommUtils::userDefaults();
    // The raw reply values are stored so that clickedButtonAtIndex, which gets only an index, can
    // find them again.
    defaults.set(kEmailKey, reply["email"]);
    defaults.set(kPhoneKey, reply["mobile"]);
    const std::string email = textOf(reply["email"]);
    const std::string mobile = textOf(reply["mobile"]);
    if (ui::Device::current().systemVersionNumber() >= 8.0)
        offerWithAlert(email, mobile);
    else
        offerWithSheet(email, mobile);
}

void FindPasswordViewController::offerWithAlert(const std::string& email, const std::string& mobile) {
    auto alert = ui::AlertController::make("", "请选择以下方式找回密码", ui::AlertControllerStyle::Alert);
    // Each action captures its own copy of the text it shows, so a choice opens exactly the listed
    // address.
    alert->addAction(ui::AlertAction::make(email, ui::AlertActionStyle::Default, [email](ui::AlertAction&) { openMail(email); }));
    alert->addAction(ui::AlertAction::make(mobile, ui::AlertActionStyle::Default, [mobile](ui::AlertAction&) { openPhone(mobile); }));
    alert->addAction(ui::AlertAction::make("取消", ui::AlertActionStyle::Cancel));
    presentViewController(alert, true);
}

void FindPasswordViewController::offerWithSheet(const std::string& email, const std::string& mobile) {
    // This controller is the sheet's delegate; the two choices are given in the order e-mail,
    // mobile.
    auto sheet = std::make_shared<ui::ActionSheet>("温馨提示", self<FindPasswordViewController>(), "取消", "",
                                                   std::vector<std::string>{email, mobile});
    sheet->showInView(view());
}

void FindPasswordViewController::clickedButtonAtIndex(ui::ActionSheet&, int index) {
    auto& defaults = net::CommUtils::userDefaults();
    // Index 0 opens the stored e-mail and index 1 the stored mobile; any other index opens
    // nothing.
    if (index == 0) openMail(textOf(defaults.objectForKey(kEmailKey)));
    if (index == 1) openPhone(textOf(defaults.objectForKey(kPhoneKey)));
}

void FindPasswordViewController::requestFail() {
    // Hides the HUD left by email before the shared failure handling.
    hideHUD();
    AccountFormViewController::requestFail();
}

// A touch elsewhere keeps the keyboard on the name field.
void FindPasswordViewController::touchesBegan(const ui::TouchSet&, const ui::Event&) { userName_->becomeFirstResponder(); }

}  // namespace screens::account
