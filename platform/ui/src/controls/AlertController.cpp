/*
 * Presents an alert or action sheet as a view controller, using a private AlertPanel subclass as
 * its view. The panel reads its title, message and actions from the controller and is rebuilt each
 * time it is about to appear. A tapped button is routed back to actionTapped, which dismisses the
 * controller and runs the action's handler afterwards.
 */
#include "ui/AlertController.h"

#include "ui/Screen.h"

namespace ui {

class AlertController::Panel final : public AlertPanel {
public:
    explicit Panel(AlertController& owner) : AlertPanel(Screen::main().bounds()), owner_(owner) {}
    std::string title() const override { return owner_.title(); }
    std::string message() const override { return owner_.message(); }
    void rebuild() {
        std::vector<ButtonDescription> descriptions;
        for (size_t i = 0; i < owner_.actions_.size(); ++i) {
            const auto& a = *owner_.actions_[i];
            // Converts the action style to a button role by integer value, so the two enumerations
            // must stay in the same order.
            descriptions.push_back({a.title(), AlertButtonRole(int(a.style())), int(i)});
        }
        // Uses the screen's bounds until the panel has a size, and its current frame after that.
        build(bounds().isEmpty() ? Screen::main().bounds() : frame(), title(), message(), descriptions,
              owner_.style_ == AlertControllerStyle::ActionSheet);
        setBackgroundColor(Color::withWhite(0, 0.4));
        // Clears the going-away state that leave() set on an earlier disappearance, so the panel
        // takes touches again.
        setGoingAway(false);
    }
    void leave() { setGoingAway(true); }

    // Its handlers run only for an action tapped.
    void dismissWithNoButton() override { owner_.dismissViewController(true); }

protected:
    void buttonTapped(int index) override { owner_.actionTapped(size_t(index)); }

private:
    AlertController& owner_;
};

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(title);
    // Cross dissolve over the full screen, so whatever lies beneath stays visible behind the
    // dimmed backdrop.
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::loadView() {
    panel_ = std::make_shared<Panel>(*this);
    setView(panel_);
}

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Rebuilding here picks up actions added after the view loaded.
    panel_->rebuild();
}

void AlertController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    panel_->leave();
}

void AlertController::actionTapped(size_t index) {
    // An out-of-range index or a disabled action is ignored and the alert stays up.
    if (index >= actions_.size() || !actions_[index]->isEnabled()) return;
    auto action = actions_[index];
    auto keep = weak_from_this().lock();
    // The action is copied and the controller held alive, so the handler runs only after dismissal
    // completes.
    dismissViewController(true, [action] { action->run(); });
}

}  // namespace ui
