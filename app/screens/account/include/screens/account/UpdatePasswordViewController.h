// The password change form: the present password, the new one twice, checked in that order, then
// call 923 with both passwords' MD5 digests.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <string>

#include <ui/TextField.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// Presented from the settings menu for a logged-in user. Main thread only.
class UpdatePasswordViewController : public AccountFormViewController {
public:
    UpdatePasswordViewController();
    ~UpdatePasswordViewController() override;

    void viewDidLoad() override;

    // Checks the form and sends the change.
    void loginBtnClick();
    void requestFinish(const foundation::Value& reply);
    void requestFail() override;

    ui::TextField* oldpassword() const { return oldpassword_.get(); }
    ui::TextField* newpassword() const { return newpassword_.get(); }
    ui::TextField* againnewpassword() const { return againnewpassword_.get(); }

private:
    std::shared_ptr<ui::TextField> oldpassword_;
    std::shared_ptr<ui::TextField> newpassword_;
    std::shared_ptr<ui::TextField> againnewpassword_;
    std::string sentNewDigest_;
};

}  // namespace screens::account
