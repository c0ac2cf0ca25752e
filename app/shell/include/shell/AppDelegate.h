// The application delegate: builds the root of the interface at launch (the sliding-menu
// container in the navigation controller, the settings menu on the left, an empty placeholder on
// the right, the home screen on top), logs in again silently whenever the application becomes
// active, and keeps the data stack that is saved on termination.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <foundation/Value.h>
#include <net/service/ServiceDelegate.h>
#include <store/ObjectContext.h>

#include "ui/Application.h"
#include "ui/ViewController.h"

namespace shell {

class PanNavigationController;
class ScreenRouter;

// One per process, owned by the application object; main thread only. The screens come from the
// router: a build without the settings menu or the home screen gets plain placeholders instead.
class AppDelegate : public ui::ApplicationDelegate,
                    public net::ServiceDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    explicit AppDelegate(ScreenRouter& router);
    ~AppDelegate() override;

    bool didFinishLaunchingWithOptions(ui::Application& application, const foundation::Value& options) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;

    // The reply of the silent login.
    void loginFinish(const foundation::Value& reply);

    // The data stack: the store "Miravel.sqlite" in the Documents folder, opened on first use.
    // A store that cannot be opened is logged and the application goes on without one (null).
    static std::filesystem::path applicationDocumentsDirectory();
    store::ObjectContext* managedObjectContext();
    // Saves the context when it has changes; a failure is logged and the changes are kept.
    void saveContext();

    // Makes and starts the map engine's manager, first thing at launch; the manager is kept for
    // the life of the application. The program sets it; left empty (tests, a build without the
    // map engine) the engine is not started.
    std::function<std::shared_ptr<void>()> makeMapManager;

    // The window's root: the navigation controller around the sliding-menu container.
    const std::shared_ptr<PanNavigationController>& eslider() const { return eslider_; }
    const std::shared_ptr<ui::ViewController>& leftViewController() const { return leftViewController_; }
    // Never assigned, as on the phone: the right placeholder is laid out from its zero size.
    const std::shared_ptr<ui::ViewController>& rightViewController() const { return rightViewController_; }

private:
    ScreenRouter& router_;
    std::shared_ptr<ui::ViewController> leftViewController_;
    std::shared_ptr<ui::ViewController> rightViewController_;
    std::shared_ptr<PanNavigationController> eslider_;
    std::shared_ptr<void> mapManager_;
    std::unique_ptr<store::ObjectContext> managedObjectContext_;
    bool storeTried_ = false;
};

}  // namespace shell
