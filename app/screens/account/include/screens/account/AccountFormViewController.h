// What the account forms share (login, registration, password recovery and change, feedback,
// about): the red header with its title and back arrow, the rows of caption, frame and field, the
// pairs of image buttons, the busy overlay and the one-button alerts. Each form is presented
// inside a navigation controller of its own and closes by dismissal.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <foundation/NotificationCenter.h>
#include <shell/BaseViewController.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/TextField.h>

namespace shell {
class ProgressHUD;
}

namespace screens::account {

// The horizontal offset of a form on wider screens: half of what the width exceeds 320 by (whole
// points, never negative), one more on a 414-point screen.
double formOffset(double screenWidth);

// Main thread only. Text fields of a form have the form as their delegate.
class AccountFormViewController : public shell::BaseViewController, public ui::TextFieldDelegate {
public:
    ~AccountFormViewController() override;

    // Dismisses the form (animated); the presenting screen appears again.
    void btnBack();

    // Return gives the keyboard up.
    bool textFieldShouldReturn(ui::TextField& field) override;
    // A field that takes the keyboard where it would lie under it (the registration form's last
    // rows) moves up with the form to show above it; the form moves back when the keyboard goes.
    void textFieldDidBeginEditing(ui::TextField& field) override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

protected:
    // The red bar, the white title and the back arrow with its wider tap area.
    void addHeader(const std::string& title);
    // A row of the form at `y`: the right-aligned caption (0, y, offset + 70, 35), the frame image
    // "输入框" (offset + 90, y, 211, 35) and a clear field (offset + 94, y, fieldWidth, 35).
    std::shared_ptr<ui::TextField> addRow(const std::string& caption, double y, double captionFontSize,
                                          double fieldWidth = 209);
    // A 143 x 40 button over the left or right half of the screen.
    ui::Rect leftButtonFrame(double y) const;
    ui::Rect rightButtonFrame(double y) const;
    // An action that calls `method` while the form lives.
    template <class Form>
    std::function<void()> action(void (Form::*method)()) {
        return [weak = std::weak_ptr<Form>(self<Form>()), method] {
            if (auto form = weak.lock()) ((*form).*method)();
        };
    }

    // A new busy overlay over the form with `text`, removed once hidden.
    void showHUD(const std::string& text);
    void hideHUD();
    const std::shared_ptr<shell::ProgressHUD>& hud() const { return hud_; }
    // An alert with one button, "确定", and no delegate.
    static void showAlert(const std::string& title, const std::string& message);
    // The field takes the focus and shakes.
    static void rejectField(ui::TextField& field);
    // The same, with an alert "提示" saying why.
    static void rejectField(ui::TextField& field, const std::string& message);

private:
    // Moves the form's content up by `lift` points (0: where it belongs); the header stays.
    void liftForm(double lift);

    std::vector<std::shared_ptr<ui::View>> header_;   // the bar, the title's holder and the back arrow's buttons
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<shell::ProgressHUD> hud_;
    foundation::ObserverToken keyboardHidden_;
};

}  // namespace screens::account
