/*
 * A navigation controller that always says it may autorotate, yet reports only portrait whatever
 * screen is visible, and logs the visible screen's title on each query; it also keeps a screenshot
 * list that clearData empties.
 */
#include "shell/PanNavigationController.h"

#include <foundation/Log.h>

namespace shell {

namespace log = foundation::log;

PanNavigationController::PanNavigationController(std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root)) {
    // Room for two entries is set aside up front; the vector still grows if more are added.
    screenShotsList_.reserve(2);
}

PanNavigationController::~PanNavigationController() {
    log::debug("kk dealloc");
    if (backgroundView_) backgroundView_->removeFromSuperview();
}

bool PanNavigationController::shouldAutorotate() const {
    log::debug("k nav");
    return true;
}

unsigned PanNavigationController::supportedInterfaceOrientations() const {
    const ui::ViewController* visible = visibleViewController();
    // With no visible screen the log shows "(null)" instead of a title.
    log::debug("ori:self :", visible ? visible->title() : std::string("(null)"));
    return ui::InterfaceOrientationMaskPortrait;
}

void PanNavigationController::clearData() { screenShotsList_.clear(); }

}  // namespace shell
