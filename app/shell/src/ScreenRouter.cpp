/*
 * Maps screen class names to factories and resource type numbers to class names, then builds
 * screens by name and pushes or presents them from a BaseViewController. Registration fills the
 * maps. A lookup by resource type falls back to a catch-all name when one has been registered.
 * Building goes through makeOrFail, which asks the origin screen to show its failure notice when
 * no factory exists, so push and presentInNavigationController return empty instead of crashing.
 * The router is one process-wide instance, and clear empties all three registrations.
 */
#include "shell/ScreenRouter.h"

#include <foundation/Log.h>

#include "shell/BaseViewController.h"
#include "ui/NavigationController.h"

namespace shell {

ScreenRouter& ScreenRouter::shared() {
    static ScreenRouter router;
    return router;
}

void ScreenRouter::registerScreen(std::string className, ScreenFactory factory) {
    // Registering a name again replaces its factory; an empty factory is stored, but makeScreen
    // treats it as absent.
    factories_[std::move(className)] = std::move(factory);
}

void ScreenRouter::registerResourceType(int type, std::string className) { typeScreens_[type] = std::move(className); }

void ScreenRouter::registerOtherResourceTypes(std::string className) { otherTypesScreen_ = std::move(className); }

bool ScreenRouter::hasScreen(const std::string& className) const { return factories_.contains(className); }

std::optional<std::string> ScreenRouter::screenNameForResourceType(int type) const {
    // A type with its own entry wins; otherwise the catch-all name is returned, which stays empty
    // until registerOtherResourceTypes runs.
    if (auto found = typeScreens_.find(type); found != typeScreens_.end()) return found->second;
    return otherTypesScreen_;
}

std::shared_ptr<ui::ViewController> ScreenRouter::makeScreen(const std::string& className,
                                                             const ScreenSetup& setup) const {
    auto found = factories_.find(className);
    // An unknown name and an empty factory both give null, and makeOrFail turns that null into the
    // failure notice.
    if (found == factories_.end() || !found->second) return nullptr;
    return found->second(setup);
}

std::shared_ptr<ui::ViewController> ScreenRouter::makeOrFail(BaseViewController& from, const std::string& className,
                                                             const ScreenSetup& setup) const {
    auto screen = makeScreen(className, setup);
    if (!screen) {
        // A screen not built into this program: the user gets the common notice, not a crash.
        foundation::log::warning("no screen registered as ", className);
        from.requestFail();
    }
    return screen;
}

std::shared_ptr<ui::ViewController> ScreenRouter::push(BaseViewController& from, const std::string& className,
                                                       const ScreenSetup& setup) const {
    ui::NavigationController* navigation = from.navigationController();
    // Without a navigation stack nothing is built and no failure notice is shown, unlike the case
    // of a missing factory.
    if (!navigation) return nullptr;
    auto screen = makeOrFail(from, className, setup);
    if (screen) navigation->pushViewController(screen, true);
    return screen;
}

bool ScreenRouter::presentInNavigationController(BaseViewController& from, const std::string& className,
                                                 const ScreenSetup& setup) const {
    auto screen = makeOrFail(from, className, setup);
    if (!screen) return false;
    // The screen becomes the root of a fresh navigation controller, and that wrapper is what gets
    // presented.
    from.presentViewController(std::make_shared<ui::NavigationController>(std::move(screen)), true);
    return true;
}

void ScreenRouter::clear() {
    // All three registrations are emptied, so any lookup after this fails until screens are
    // registered again.
    factories_.clear();
    typeScreens_.clear();
    otherTypesScreen_.reset();
}

}  // namespace shell
