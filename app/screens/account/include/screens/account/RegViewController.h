// The registration form: account name, password twice, e-mail (each required, checked in that
// order), mobile and identity number, then call 929 with the password's MD5 digest.
#pragma once

#include <foundation/Value.h>

#include <memory>

#include <ui/TextField.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// Presented by the settings menu and the login form. Main thread only.
class RegViewController : public AccountFormViewController {
public:
    RegViewController();
    ~RegViewController() override;

    void viewDidLoad() override;

    // Checks the form and registers.
    void loginBtnClick();
    void regFinish(const foundation::Value& reply);
    void requestFail() override;

    // A touch on the background puts every keyboard away.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    ui::TextField* userName() const { return userName_.get(); }
    ui::TextField* userPwd() const { return userPwd_.get(); }
    ui::TextField* againPwd() const { return againPwd_.get(); }
    ui::TextField* phoneNumber() const { return phoneNumber_.get(); }
    ui::TextField* email() const { return email_.get(); }
    ui::TextField* idNumber() const { return idNumber_.get(); }

private:
    std::shared_ptr<ui::TextField> userName_;
    std::shared_ptr<ui::TextField> userPwd_;
    std::shared_ptr<ui::TextField> againPwd_;
    std::shared_ptr<ui::TextField> phoneNumber_;
    std::shared_ptr<ui::TextField> email_;
    // Shown, never sent.
    std::shared_ptr<ui::TextField> idNumber_;
};

}  // namespace screens::account
