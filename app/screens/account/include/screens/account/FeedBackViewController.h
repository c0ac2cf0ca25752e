// The feedback form: an opinion and a way to contact the user, sent with call 928.
#pragma once

#include <foundation/Value.h>

#include <memory>

#include <shell/widgets/UIPlaceHolderTextView.h>
#include <ui/ScrollView.h>
#include <ui/TextField.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// Presented from the settings menu. Main thread only.
class FeedBackViewController : public AccountFormViewController, public ui::TextViewDelegate {
public:
    // The scroll view holding the form; it moves up while the contact field is edited.
    static constexpr int kFormTag = 100032;

    FeedBackViewController();
    ~FeedBackViewController() override;

    void viewDidLoad() override;

    // Checks both inputs and sends them.
    void submit();
    // What the server answered; the inputs empty only once the opinion was taken.
    void feedbackFinish(const foundation::Value& reply);

    // Return in the opinion closes its keyboard instead of starting a line.
    bool shouldChangeTextInRange(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;
    // The form makes room for the keyboard while the contact is edited.
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    shell::UIPlaceHolderTextView* inputTextView() const { return inputTextView_.get(); }
    ui::TextField* connectTextField() const { return connectTextField_.get(); }
    ui::ScrollView* form() const { return form_.get(); }

private:
    std::shared_ptr<ui::ScrollView> form_;
    std::shared_ptr<shell::UIPlaceHolderTextView> inputTextView_;
    std::shared_ptr<ui::TextField> connectTextField_;
};

}  // namespace screens::account
