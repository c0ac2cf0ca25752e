#include "shell/BackNavigation.h"

#include "shell/TouchSlidingView.h"
#include "ui/AlertPanel.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace shell {
namespace {

// The finger a step back taps with: apart from the mouse's (1) and the pinch's (2, 3).
constexpr int kBackFinger = 4;
// The button of the application's alerts and sheets that chooses nothing. Whatever role the
// code gives it: the comment panel's login alert makes "确定", which opens the login, its cancel
// button.
constexpr const char* kChooseNothingTitle = "取消";

void tapWithBackFinger(ui::Window& window, ui::Point at) {
    window.beginTouch(kBackFinger, at);
    window.endTouch(kBackFinger, at);
}

// Closes the alert or sheet as a user who wants none of it: by its "取消" where it has one (tapped
// like the back arrow), else without any button.
void closeChoosingNothing(const ui::Driver& driver, ui::AlertPanel& alert) {
    const ui::Button* cancel = alert.buttonWithTitle(kChooseNothingTitle);
    if (const std::optional<ui::Point> at = cancel ? driver.tapPoint(*cancel) : std::nullopt)
        return tapWithBackFinger(driver.window(), *at);
    alert.dismissWithNoButton();
}

// The close icon of a panel on screen when a step back goes to it: when a finger reaches it, or
// when it lies under a veil and the back arrow is covered too (a touch on the veil closes what the
// veil belongs to, an editor). Null otherwise: a panel of a screen that another one covers stays.
const ui::View* panelCloseIcon(const ui::Driver& driver) {
    const ui::View* close = buttonShowing(driver, kCloseIconImage);
    if (!close || !driver.tapPoint(*close)) return nullptr;
    if (isReachable(driver, *close)) return close;
    const ui::View* back = buttonShowing(driver, kBackArrowImage);
    return back && isReachable(driver, *back) ? nullptr : close;
}

// The window's subview holding the view: the root's screens, a presented screen or an alert.
const ui::View* windowLayerOf(const ui::View& view) {
    const ui::View* layer = &view;
    while (layer->superview() && layer->superview()->superview()) layer = layer->superview();
    return layer;
}

// The screen on top that lays something over itself, found by its view (topmost first).
OverlayCloser* overlayCloserOnTop(const ui::Driver& driver) {
    OverlayCloser* closer = nullptr;
    driver.find([&](const ui::View& view) {
        closer = dynamic_cast<OverlayCloser*>(dynamic_cast<ui::ViewController*>(view.nextResponder()));
        return closer != nullptr;
    });
    return closer;
}

}  // namespace

const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName) {
    const ui::ImagePtr picture = ui::Image::named(imageName);
    if (!picture) return nullptr;
    return driver.find([&](const ui::View& view) {
        const auto* button = dynamic_cast<const ui::Button*>(&view);
        return button && (button->currentImage() == picture || button->currentBackgroundImage() == picture);
    });
}

bool isReachable(const ui::Driver& driver, const ui::View& view) {
    const std::optional<ui::Point> at = driver.tapPoint(view);
    const ui::View* hit = at ? driver.window().hitTest(*at, nullptr) : nullptr;
    if (!hit) return false;
    if (hit->isDescendantOfView(&view) || view.isDescendantOfView(hit)) return true;
    // A control laid over it on the same screen (a wider clear button), not one of a screen
    // presented over it.
    return dynamic_cast<const ui::Control*>(hit) != nullptr && windowLayerOf(*hit) == windowLayerOf(view);
}

const ui::View* backTarget(const ui::Driver& driver) {
    // A panel goes before the screen under it.
    if (const ui::View* close = panelCloseIcon(driver)) return close;
    if (const ui::View* back = buttonShowing(driver, kBackArrowImage)) return back;
    return driver.find([](const ui::View& view) { return dynamic_cast<const TouchSlidingView*>(&view) != nullptr; });
}

std::optional<ui::Point> backTapPoint(const ui::Driver& driver) {
    const ui::View* target = backTarget(driver);
    return target ? driver.tapPoint(*target) : std::nullopt;
}

bool goBack(ui::Window& window) {
    const ui::Driver driver(window, nullptr);
    if (ui::AlertPanel* alert = driver.visibleAlert()) {
        closeChoosingNothing(driver, *alert);
        return true;
    }
    const ui::View* target = panelCloseIcon(driver);
    if (!target) {
        if (OverlayCloser* closer = overlayCloserOnTop(driver); closer && closer->closeTopOverlay()) return true;
        target = backTarget(driver);
    }
    const std::optional<ui::Point> at = target ? driver.tapPoint(*target) : std::nullopt;
    if (!at) return false;
    tapWithBackFinger(window, *at);
    return true;
}

}  // namespace shell
