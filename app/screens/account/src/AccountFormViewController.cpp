/*
 * Builds the layout and behaviour every account form shares: each form's viewDidLoad calls
 * addHeader and addRow, and the text-field callbacks here react to its fields. addHeader records
 * the views it adds, so that liftForm can keep them fixed while the rest of the content moves over
 * the keyboard. A keyboard-hidden observer, registered on the first edit, lowers the form again.
 * Each showHUD hides the previous overlay before making its own, and buttons built with action()
 * reach the form only through a weak pointer.
 */
#include "screens/account/AccountFormViewController.h"

#include <algorithm>
#include <cmath>

#include <net/service/CommUtils.h>
#include <shell/HeaderControls.h>
#include <shell/ShakeTextField.h>
#include <shell/widgets/ProgressHUD.h>
#include <ui/AlertView.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Keyboard.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {
namespace {

// Room left between a field moved above the keyboard and the keyboard's top.
constexpr double kRoomAboveKeyboard = 8;

}  // namespace

double formOffset(double screenWidth) {
    // Truncates toward zero, then halves with integer division. Width 375 gives 55 and so 27;
    // width 414 gives 94, so 47 plus 1, which is 48; width 300 gives -20, so -10, clamped to 0.
    const long excess = long(std::trunc(screenWidth - 320));
    return double(std::max(0L, excess / 2) + (screenWidth == 414 ? 1 : 0));
}

AccountFormViewController::~AccountFormViewController() = default;

void AccountFormViewController::btnBack() { dismissViewController(true); }

bool AccountFormViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void AccountFormViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // The observer is registered once per form and holds only a weak pointer, so a dismissed form
    // is not kept alive by the notification centre.
    if (!keyboardHidden_.isActive()) {
        auto weak = std::weak_ptr<AccountFormViewController>(self<AccountFormViewController>());
        keyboardHidden_ = foundation::NotificationCenter::defaultCenter().addObserver(
            ui::kKeyboardDidHideNotification, nullptr, [weak](const foundation::Notification&) {
                if (auto form = weak.lock()) form->liftForm(0);
            });
    }
    // Where the field stands on the screen with the form where it belongs.
    const ui::View& form = view();
    const double formTop = form.convertPointTo(form.bounds().origin(), nullptr).y;
    const double fieldBottom = formTop + field.convertRectTo(field.bounds(), &form).maxY();
    // fieldBottom is the field's screen position with no lift applied, so the lift is always
    // measured from zero. A field bottom of 520 with the keyboard top at 480 gives a lift of 48. A
    // field already above the keyboard gives 0, which lowers the form back.
    liftForm(std::max(0.0, fieldBottom + kRoomAboveKeyboard - ui::Keyboard::frame().y));
}

void AccountFormViewController::liftForm(double lift) {
    const ui::Rect bounds = view().bounds();
    // An unchanged lift returns early, so the header is not shifted a second time.
    if (lift == bounds.y) return;
    // The header stays on screen over the lifted rows: its back arrow in reach (and Escape's), and
    // the status bar's white on its red bar.
    for (const std::shared_ptr<ui::View>& piece : header_) {
        const ui::Rect frame = piece->frame();
        // The header pieces are moved by the change in lift, in content coordinates, so they stay
        // put on screen. For example, lifting from 0 to 48 moves them down 48 while the bounds
        // move up 48.
        piece->setFrame(frame.offsetBy(0, lift - bounds.y));
        view().bringSubviewToFront(piece.get());
    }
    // Moving the bounds origin scrolls every subview up by the lift without changing the frames of
    // the rows.
    view().setBounds({bounds.x, lift, bounds.width, bounds.height});
}

void AccountFormViewController::addHeader(const std::string& title) {
    const double W = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    const size_t before = view().subviews().size();
    shell::addHeaderBar(view(), W);
    titleLabel_ = shell::addHeaderTitle(view(), W, {50, shell::headerTop(20, 0), W - 50, 44}, title, 20);
    auto back = action(&AccountFormViewController::btnBack);
    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标", back);
    // This clear button spans the top-left 64 points of the bar and runs the same back action,
    // which widens the arrow's tap area.
    shell::addClearButton(view(), {0, 0, 64, N}, back);
    // The views the shell helpers appended after `before` are taken as the header, and these are
    // exactly the views liftForm keeps fixed.
    header_.assign(view().subviews().begin() + long(before), view().subviews().end());
}

std::shared_ptr<ui::TextField> AccountFormViewController::addRow(const std::string& caption, double y,
                                                                 double captionFontSize, double fieldWidth) {
    const double offset = formOffset(ui::Screen::main().bounds().width);
    addLabel(view(), {0, y, offset + 70, 35}, caption, captionFontSize, ui::TextAlignment::Right);

    auto frame = std::make_shared<ui::ImageView>(ui::Rect{offset + 90, y, 211, 35});
    frame->setImage(ui::Image::named("输入框"));
    view().addSubview(frame);

    auto field = std::make_shared<ui::TextField>(ui::Rect{offset + 94, y, fieldWidth, 35});
    field->setBackgroundColor(ui::Color::clearColor());
    field->setDelegate(self<AccountFormViewController>());
    view().addSubview(field);
    return field;
}

ui::Rect AccountFormViewController::leftButtonFrame(double y) const {
    const double half = ui::Screen::main().bounds().width * 0.5;
    // Centres the 143-point button in the left half. On a 375-point screen, half is 187.5 and x is
    // 22.25; the right frame's x is 209.75.
    return {(half - 143) * 0.5, y, 143, 40};
}

ui::Rect AccountFormViewController::rightButtonFrame(double y) const {
    const double half = ui::Screen::main().bounds().width * 0.5;
    return {half + (half - 143) * 0.5, y, 143, 40};
}

void AccountFormViewController::showHUD(const std::string& text) {
    hideHUD();   // a request cut short by the next one leaves no overlay behind
    hud_ = shell::ProgressHUD::withView(view());
    view().addSubview(hud_);
    hud_->setLabelText(text);
    // A hidden overlay removes itself from the view, so hideHUD only needs to hide it; hud_ still
    // refers to it until the next showHUD.
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void AccountFormViewController::hideHUD() {
    if (hud_) hud_->hide(true);
}

void AccountFormViewController::showAlert(const std::string& title, const std::string& message) {
    // With no delegate, tapping "确定" only closes the alert.
    std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

void AccountFormViewController::rejectField(ui::TextField& field) {
    field.becomeFirstResponder();
    shell::shake(field);
}

void AccountFormViewController::rejectField(ui::TextField& field, const std::string& message) {
    rejectField(field);
    showAlert("提示", message);
}

}  // namespace screens::account
