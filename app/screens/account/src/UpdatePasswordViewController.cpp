/*
 * Builds the change-password form and sends the change to the update service. viewDidLoad lays out
 * three secure fields and two image buttons. loginBtnClick validates the fields in order, keeps
 * the MD5 digest of the new password in sentNewDigest_, and sends both digests with requestFinish
 * as the callback. On success, requestFinish rewrites the saved login credentials with that digest
 * when the saved user already has one. The alert it shows says whether that rewrite was kept.
 */
#include "screens/account/UpdatePasswordViewController.h"

#include <foundation/UserDefaults.h>
#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {

UpdatePasswordViewController::UpdatePasswordViewController() = default;

UpdatePasswordViewController::~UpdatePasswordViewController() {
    net::UpdateNetWorkService::sharedUpdateNetWorkService().cancelRequest(this);
}

void UpdatePasswordViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    const double W = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    // Captions use size 14 on 320-point-wide screens and 16 on every other width.
    const double captionSize = W == 320 ? 14 : 16;

    view().setBackgroundColor(shell::screenGrey());
    addHeader("修改密码");
    // The rows sit 60 points apart, and the buttons go 60 points below the last row.
    oldpassword_ = addRow(" 登录密码 :", N + 30, captionSize);
    newpassword_ = addRow(" 新密码 :", N + 90, captionSize);
    againnewpassword_ = addRow("重复密码 :", N + 150, captionSize);
    for (ui::TextField* field : {oldpassword_.get(), newpassword_.get(), againnewpassword_.get()})
        field->setSecureTextEntry(true);
    addImageButton(view(), leftButtonFrame(N + 210), "注册_正常", "注册_选中", "修改密码", 16,
                   action(&UpdatePasswordViewController::loginBtnClick));
    // "取消" closes the form like the back arrow.
    addImageButton(view(), rightButtonFrame(N + 210), "取消_正常", "取消_选中", "取消", 16,
                   action(&UpdatePasswordViewController::btnBack));
}

void UpdatePasswordViewController::loginBtnClick() {
    // Checks stop at the first failure; an empty confirmation and a mismatch get different
    // messages.
    if (oldpassword_->text().empty()) return rejectField(*oldpassword_, "请输入登录密码");
    if (newpassword_->text().empty()) return rejectField(*newpassword_, "请输入新密码");
    if (againnewpassword_->text().empty()) return rejectField(*againnewpassword_, "请在输入一次新密码");
    if (againnewpassword_->text() != newpassword_->text()) return rejectField(*againnewpassword_, "确认密码与新密码不一致");

    showHUD("加载中");
    // The digest is kept in sentNewDigest_ because requestFinish needs it after the reply, when
    // the fields may have changed.
    sentNewDigest_ = net::md5(newpassword_->text());
    net::UpdateNetWorkService::sharedUpdateNetWorkService().requestUpdatePassword(
        &UpdatePasswordViewController::requestFinish, self<UpdatePasswordViewController>(),
        foundation::Value::dictionary({{"old_pwd", net::md5(oldpassword_->text())}, {"new_pwd", sentNewDigest_}}));
}

void UpdatePasswordViewController::requestFinish(const foundation::Value& reply) {
    hideHUD();
    // A non-zero status keeps the form open and shows the server's message.
    if (reply["status"].intValue() != 0) {
        showAlert("温馨提示", reply["message"].string());
        return;
    }
    // The silent login must send the new password from now on, or the server refuses it.
    const std::string userName = net::CommUtils::userDefaults().stringForKey("loginusername");
    std::error_code unsaved;
    // Credentials are rewritten only when a user name is saved and a digest is already stored for
    // it. Otherwise unsaved stays clear, and the message reports the change as kept.
    if (!userName.empty() && net::CommUtils::loginPasswordDigest(userName))
        unsaved = net::CommUtils::setLoginCredentials(userName, sentNewDigest_);
    // A clear error code gives passwordChangedMessage(true); a failed save gives the false
    // variant.
    showAlert("温馨提示", passwordChangedMessage(!unsaved));
    btnBack();
}

void UpdatePasswordViewController::requestFail() {
    // The HUD from loginBtnClick is hidden before the base class handles the failure.
    hideHUD();
    AccountFormViewController::requestFail();
}

}  // namespace screens::account
