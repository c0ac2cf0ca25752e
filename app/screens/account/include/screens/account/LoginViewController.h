// The login form: a user name and a password, call 990 with the password's MD5 digest, and on
// success the session and the silent login's credentials kept; it also opens registration and
// password recovery.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <string>

#include <ui/Button.h>
#include <ui/GestureRecognizer.h>
#include <ui/TextField.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// Presented inside a navigation controller of its own (by the settings menu, and by screens whose
// comment panel asks for a login); closes itself by dismissal. Main thread only.
class LoginViewController : public AccountFormViewController {
public:
    // The clear area over the eye that shows the password while a finger rests on it.
    static constexpr int kEyeAreaTag = 4201;

    LoginViewController();
    ~LoginViewController() override;

    void viewDidLoad() override;

    void loginBtnClick();
    void loginFinish(const foundation::Value& reply);
    void requestFail() override;
    void reg();
    void findPwd();

    // The password shown in clear while the finger is down on the eye area.
    void eyebtn();
    void eyebtn2();
    void eyePress(ui::GestureRecognizer& press);
    void delayUpdatePassword();

    // A touch on the background: the password field ends up with the focus.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    ui::TextField* userName() const { return userName_.get(); }
    ui::TextField* pwd() const { return pwd_.get(); }

private:
    void addEye(double offset, double top);

    std::shared_ptr<ui::TextField> userName_;
    std::shared_ptr<ui::TextField> pwd_;
    // What the call in flight was sent with: kept on success whatever the fields hold by then.
    std::string sentUserName_;
    std::string sentPasswordDigest_;
};

}  // namespace screens::account
