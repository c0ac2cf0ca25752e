// The login sheet's views: the bar with its prompt, title and buttons, the
// form's sections, rows and texts, and its answers to the keyboard and to a
// turn of the device.
#include <foundation/Url.h>

#include "shell/widgets/AuthenticationDialog.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace shell {

namespace {

// Bar content height in points, measured below the status bar and the prompt. kPromptHeight is
// added only in portrait. kButtonWidth sets the width of both bar buttons, and showTitle derives
// the title's span from it.
constexpr double kBarHeight = 44;
constexpr double kPromptHeight = 30;
constexpr double kButtonWidth = 70;

// Decides two things in this file: whether show() subscribes to keyboard and orientation
// notifications, and the first section's header height, which is 54 on a pad and 30 otherwise.
bool isPad() { return ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad; }

bool isPortrait() {
    ui::Window* window = ui::Window::keyWindow();
    // With no key window the interface is taken as portrait, so the prompt shows.
    const auto orientation = window ? window->interfaceOrientation() : ui::InterfaceOrientation::Portrait;
    return orientation == ui::InterfaceOrientation::Portrait || orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

// Builds a system button with a fixed blue 17-point title, bold for the confirming button. The
// action is moved into the touch-up handler, which ignores the sending control.
std::shared_ptr<ui::Button> barButton(const std::string& title, bool done, std::function<void()> action) {
    auto button = ui::Button::withType(ui::ButtonType::System);
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::withRGB(0, 122 / 255.0, 1), ui::ControlStateNormal);
    button->titleLabel().setFont(done ? ui::Font::boldSystemFont(17) : ui::Font::systemFont(17));
    button->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
    return button;
}

}  // namespace

// Lazily makes a zero-sized controller that ignores touches and adds its view to the key window,
// so the sheet has something to be presented from. Later calls reuse it. With no key window the
// controller is still made, but its view is not attached.
AutorotatingViewController& AuthenticationDialog::presentingController() {
    if (!presentingController_) {
        presentingController_ = std::make_shared<AutorotatingViewController>();
        ui::View& hidden = presentingController_->view();
        hidden.setFrame({});
        hidden.setUserInteractionEnabled(false);
        if (ui::Window* window = ui::Window::keyWindow()) window->addSubview(presentingController_->viewPointer());
    }
    return *presentingController_;
}

void AuthenticationDialog::show() {
    ui::View& sheet = view();
    sheet.setBackgroundColor(ui::Color::withRGB255(239, 239, 244));
    // Iterates over a copy of the subview list because removing each view changes the list. This
    // lets show() run again without stacking a second bar and table.
    for (const auto& subview : std::vector(sheet.subviews())) subview->removeFromSuperview();

    bar_ = std::make_shared<ui::View>();
    bar_->setBackgroundColor(ui::Color::withRGB255(248, 248, 248));
    bar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    promptLabel_ = std::make_shared<ui::Label>();
    promptLabel_->setFont(ui::Font::systemFont(13));
    promptLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(ui::Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    // For a proxy challenge the title is the proxy host. Otherwise it is the request URL's host,
    // or empty when the request has no URL.
    titleLabel_->setText(kind_ == Kind::Proxy ? request_->proxyHost() : request_->url() ? request_->url()->host() : "");
    // Button and notification handlers hold only a weak reference, so they do nothing once the
    // dialog is gone instead of keeping it alive.
    std::weak_ptr<AuthenticationDialog> weak = self<AuthenticationDialog>();
    cancelButton_ = barButton("Cancel", false, [weak] {
        if (auto dialog = weak.lock()) dialog->cancelAuthenticationFromDialog();
    });
    loginButton_ = barButton("Login", true, [weak] {
        if (auto dialog = weak.lock()) dialog->loginWithCredentialsFromDialog();
    });
    for (const auto& part : {std::static_pointer_cast<ui::View>(promptLabel_), std::static_pointer_cast<ui::View>(titleLabel_),
                             std::static_pointer_cast<ui::View>(cancelButton_), std::static_pointer_cast<ui::View>(loginButton_)})
        bar_->addSubview(part);
    sheet.addSubview(bar_);

    tableView_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // The dialog itself answers the table's delegate and data source calls defined below.
    tableView_->setDelegate(self<AuthenticationDialog>());
    tableView_->setDataSource(self<AuthenticationDialog>());
    sheet.addSubview(tableView_);

    // Keyboard and orientation handling is installed only on non-pad devices, and only once: the
    // isActive check keeps a repeated show() from adding a second pair of observers.
    if (!isPad() && !keyboardObserver_.isActive()) {
        auto& center = foundation::NotificationCenter::defaultCenter();
        keyboardObserver_ = center.addObserver(ui::kKeyboardWillShowNotification, nullptr, [weak](const foundation::Notification& n) {
            if (auto dialog = weak.lock()) dialog->keyboardWillShow(n);
        });
        orientationObserver_ = center.addObserver(ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
                                                  [weak](const foundation::Notification&) {
                                                      if (auto dialog = weak.lock()) dialog->orientationChanged();
                                                  });
    }

    // Sizing the sheet to the window must come before showTitle, which lays everything out from
    // view().bounds().
    if (ui::Window* window = ui::Window::keyWindow()) sheet.setFrame(window->bounds());
    showTitle();
    tableView_->reloadData();
    // Forces the rows to be laid out so their cells exist when the username field is looked up for
    // focus on the next line.
    tableView_->layoutIfNeeded();
    if (ui::TextField* user = usernameField()) user->becomeFirstResponder();
    presentingController().presentViewController(self<AuthenticationDialog>(), true);
}

// The prompt shows in portrait only; the form starts below the bar.
void AuthenticationDialog::showTitle() {
    const ui::Rect bounds = view().bounds();
    const bool prompted = isPortrait();
    promptLabel_->setText(!prompted ? "" : kind_ == Kind::Proxy ? "Login to this secure proxy server." : "Login to this secure server.");
    promptLabel_->setHidden(!prompted);
    // The bar reaches under the status bar; its content starts below it.
    const double status = ui::Application::shared().statusBarFrame().height;
    // Example: with a 20-point status bar in portrait, top is 50, the bar is 94 high and the table
    // starts at 94. In landscape, top is 20 and the bar is 64 high.
    const double top = status + (prompted ? kPromptHeight : 0);
    bar_->setFrame({0, 0, bounds.width, top + kBarHeight});
    promptLabel_->setFrame({0, status + 6, bounds.width, kPromptHeight - 6});
    cancelButton_->setFrame({4, top, kButtonWidth, kBarHeight});
    loginButton_->setFrame({bounds.width - kButtonWidth - 4, top, kButtonWidth, kBarHeight});
    // The title spans the gap between the buttons with 8 points clearance on each side. On a
    // 320-wide view that is x = 78 and width = 164.
    titleLabel_->setFrame({kButtonWidth + 8, top, bounds.width - 2 * (kButtonWidth + 8), kBarHeight});
    // Reads back the bar's height so the table starts directly under it and fills the rest of the
    // sheet.
    const double barHeight = bar_->frame().height;
    tableView_->setFrame({bounds.x, barHeight, bounds.width, bounds.height - barHeight});
}

// Reports the prompt text only while it is visible. In landscape, or before show() has built the
// label, it returns an empty string.
std::string AuthenticationDialog::prompt() const { return promptLabel_ && !promptLabel_->isHidden() ? promptLabel_->text() : ""; }

// The window turns the interface; the sheet follows its new size.
void AuthenticationDialog::orientationChanged() {
    if (ui::Window* window = ui::Window::keyWindow()) view().setFrame(window->bounds());
    showTitle();
}

// Pads the table's content and scroll indicators at the bottom by the keyboard's final height so
// the lower rows can scroll above it. Top and side insets are kept as they were.
void AuthenticationDialog::keyboardWillShow(const foundation::Notification& notification) {
    const ui::Rect keyboard = ui::Keyboard::rectFromValue(notification.userInfo[ui::kKeyboardFrameEndUserInfoKey]);
    ui::EdgeInsets insets = tableView_->contentInset();
    insets.bottom = keyboard.height;
    tableView_->setContentInset(insets);
    ui::EdgeInsets indicator = tableView_->scrollIndicatorInsets();
    indicator.bottom = keyboard.height;
    tableView_->setScrollIndicatorInsets(indicator);
}

// ---- the form -----------------------------------------------------------------------

ui::TextField* AuthenticationDialog::textFieldInRow(int row, int section) {
    // Returns null before show() has built the table, for a row with no cell on the table, and
    // when the first content subview is not a text field. cellForRowAtIndexPath below adds the
    // field as the first subview.
    if (!tableView_) return nullptr;
    ui::TableViewCell* cell = tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    if (!cell || cell->contentView().subviews().empty()) return nullptr;
    return dynamic_cast<ui::TextField*>(cell->contentView().subviews().front().get());
}

// A second section, holding only the domain row, exists when usesDomain() is true.
int AuthenticationDialog::numberOfSectionsInTableView(ui::TableView&) { return usesDomain() ? 2 : 1; }

// Section 0 holds the user and password rows; any other section holds the single domain row.
int AuthenticationDialog::numberOfRowsInSection(ui::TableView&, int section) { return section == 0 ? 2 : 1; }

std::string AuthenticationDialog::titleForHeaderInSection(ui::TableView&, int section) {
    // Only the first section shows the realm as its header, or an empty header when the request
    // has none.
    return section == 0 ? request_->authenticationRealm().value_or("") : std::string();
}

double AuthenticationDialog::heightForHeaderInSection(ui::TableView&, int section) {
    if (section != 0) return 0;
    return isPad() ? 54.0 : 30.0;
}

// Only the last section gets a footer, so the security note sits under the final field in both the
// one- and two-section layouts.
std::string AuthenticationDialog::titleForFooterInSection(ui::TableView& table, int section) {
    if (section != numberOfSectionsInTableView(table) - 1) return {};
    const auto url = request_->url();
    // The password counts as sent in the clear only for Basic authentication over a URL whose
    // scheme is not https. Any other scheme, or a request without a URL, reads as secure.
    const bool clear = request_->authenticationScheme() == net::kAuthenticationSchemeBasic && url && url->scheme() != "https";
    return clear ? "Password will be sent in the clear." : "Password will be sent securely.";
}

std::shared_ptr<ui::View> AuthenticationDialog::viewForFooterInSection(ui::TableView& table, int section) {
    const std::string title = titleForFooterInSection(table, section);
    // Sections whose footer title is empty get no footer view.
    if (title.empty()) return nullptr;
    auto footer = ui::View::make({0, 0, table.bounds().width, 30});
    auto label = std::make_shared<ui::Label>(ui::Rect{15, 6, table.bounds().width - 30, 24});
    label->setFont(ui::Font::systemFont(13));
    label->setTextColor(ui::Color::withRGB255(109, 109, 114));
    label->setText(title);
    footer->addSubview(label);
    return footer;
}

double AuthenticationDialog::heightForFooterInSection(ui::TableView& table, int section) {
    // Matches the 30-point footer view built above, and only for the last section.
    return section == numberOfSectionsInTableView(table) - 1 ? 30.0 : 0;
}

// Builds a new cell on every call, with no reuse, and puts one text field in it.
std::shared_ptr<ui::TableViewCell> AuthenticationDialog::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const ui::Rect bounds = cell->bounds();
    // The field sits 10 points inside each edge of the cell and stretches with it.
    auto field = std::make_shared<ui::TextField>(ui::Rect{10, 10, bounds.width - 20, bounds.height - 20});
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Section 1 is the domain. In section 0, row 0 is the user and row 1 the password, whose text
    // is hidden.
    if (path.section == 1) {
        field->setPlaceholder("Domain");
    } else if (path.row == 0) {
        field->setPlaceholder("User");
    } else {
        field->setPlaceholder("Password");
        field->setSecureTextEntry(true);
    }
    cell->contentView().addSubview(field);
    return cell;
}

}  // namespace shell
