// Password recovery: an account name goes out with call 924; the e-mail address and mobile number
// the server returns for it are offered, and the one picked opens the mail composer ("mailto:")
// or the telephone ("tel:").
#pragma once

#include <foundation/Value.h>

#include <memory>

#include <ui/ActionSheet.h>
#include <ui/TextField.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// Presented from the login form. Main thread only.
class FindPasswordViewController : public AccountFormViewController, public ui::ActionSheetDelegate {
public:
    static constexpr int kSendTag = 10;

    FindPasswordViewController();
    ~FindPasswordViewController() override;

    void viewDidLoad() override;

    // Sends the account name (a blank one shakes the field).
    void email();
    void findFinish(const foundation::Value& reply);
    void requestFail() override;
    // The older systems' sheet: 0 the e-mail address, 1 the mobile number, both as last stored.
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;
    // A touch on the background opens the keyboard for the account name.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    ui::TextField* userName() const { return userName_.get(); }

private:
    void offerWithAlert(const std::string& email, const std::string& mobile);
    void offerWithSheet(const std::string& email, const std::string& mobile);

    std::shared_ptr<ui::TextField> userName_;
};

}  // namespace screens::account
