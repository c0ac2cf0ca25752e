/*
 * Builds the registration form and sends what it collects to the registration service. viewDidLoad
 * lays out six captioned text fields and two image buttons, and stores each field in its member
 * through a reference-holding row table. The submit button runs loginBtnClick, which validates the
 * four starred fields in order and then sends the request with regFinish as the reply callback.
 * The destructor passes this controller to cancelRequest on the same service.
 */
#include "screens/account/RegViewController.h"

#include <foundation/Log.h>
#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {

RegViewController::RegViewController() = default;

RegViewController::~RegViewController() { net::RegNetWorkService::sharedRegNetWorkService().cancelRequest(this); }

void RegViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    const double W = ui::Screen::main().bounds().width;
    const double H = net::CommUtils::navHeight();
    // Captions use size 14 on 320-point-wide screens and 16 on every other width.
    const double captionSize = W == 320 ? 14 : 16;

    view().setBackgroundColor(shell::screenGrey());
    addHeader("注册");
    struct Row {
        const char* caption;
        // The row holds a reference, so assigning through the const rows array writes into the
        // controller's own field member.
        std::shared_ptr<ui::TextField>& field;
        const char* placeholder;
    };
    const Row rows[] = {{" 用户名 :", userName_, "请输入用户名"},
                        {" 密码 :", userPwd_, ""},
                        {" 确认密码 :", againPwd_, ""},
                        {" 邮箱 :", email_, "请输入您的常用邮箱"},
                        {" 手机号 :", phoneNumber_, "请输入您的手机号"},
                        {" 身份证号 :", idNumber_, "请输入您的身份证号码"}};
    for (int k = 0; k < 6; ++k) {
        // Rows sit 55 points apart below the navigation height: row 2 lands at H + 140, and the
        // last row at H + 305.
        const double y = H + 30 + 55 * k;
        rows[k].field = addRow(rows[k].caption, y, captionSize);
        rows[k].field->setPlaceholder(rows[k].placeholder);
        // Only rows 0 to 3 (user name, password, confirmation, email) get the red asterisk,
        // matching the four fields that loginBtnClick checks.
        if (k <= 3) addLabel(view(), {W - 30, y, 10, 35}, "*", 17, ui::TextAlignment::Left, ui::Color::withRGB255(255, 0, 0));
    }
    userPwd_->setSecureTextEntry(true);
    againPwd_->setSecureTextEntry(true);
    email_->setKeyboardType(ui::KeyboardType::EmailAddress);
    phoneNumber_->setKeyboardType(ui::KeyboardType::PhonePad);

    addImageButton(view(), leftButtonFrame(H + 360), "注册_正常", "注册_选中", "注册", 16,
                   action(&RegViewController::loginBtnClick));
    // "取消" closes the form like the back arrow.
    addImageButton(view(), rightButtonFrame(H + 360), "取消_正常", "取消_选中", "取消", 16,
                   action(&RegViewController::btnBack));
}

void RegViewController::loginBtnClick() {
    // Checks stop at the first failure, and rejectField reports it; the phone and ID fields are
    // never checked.
    if (userName_->text().empty()) return rejectField(*userName_, "请输入用户名");
    if (userPwd_->text().empty()) return rejectField(*userPwd_, "请输入密码");
    // An empty confirmation and a mismatch give the same message.
    if (againPwd_->text().empty() || againPwd_->text() != userPwd_->text()) return rejectField(*againPwd_, "重复密码不一致");
    if (email_->text().empty()) return rejectField(*email_, "请输入邮件");

    showHUD("正在加载");
    // The password goes out only as its MD5 digest, and the phone number is sent even when it is
    // empty.
    net::RegNetWorkService::sharedRegNetWorkService().requestReg(
        &RegViewController::regFinish, self<RegViewController>(),
        foundation::Value::dictionary({{"account", userName_->text()},
                                       {"pwd", net::md5(userPwd_->text())},
                                       {"email", email_->text()},
                                       {"mobile", phoneNumber_->text()}}));
}

void RegViewController::regFinish(const foundation::Value& reply) {
    foundation::log::debug("reg:", reply.description());
    hideHUD();
    // A non-zero status keeps the form open and shows the server's message; status 0 shows success
    // and closes the form through btnBack.
    if (reply["status"].intValue() != 0) {
        showAlert("温馨提示", reply["message"].string());
        return;
    }
    showAlert("温馨提示", "注册成功");
    btnBack();
}

void RegViewController::requestFail() {
    // The HUD from loginBtnClick is hidden before the base class handles the failure.
    hideHUD();
    AccountFormViewController::requestFail();
}

void RegViewController::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // A touch outside the fields takes the focus from all six fields, so no keyboard stays up.
    for (ui::TextField* field : {userName_.get(), userPwd_.get(), againPwd_.get(), phoneNumber_.get(), email_.get(),
                                 idNumber_.get()})
        field->resignFirstResponder();
}

}  // namespace screens::account
