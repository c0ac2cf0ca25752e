// Opens screens that live in other folders. A screen family registers each of its screens under
// its class name (and, for screens that show a resource, the resource types it opens); a screen
// that opens another asks the router by name or by type and never includes it.
#pragma once

#include <foundation/Value.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/ViewController.h"

namespace shell {

class BaseViewController;

// Set-up values an opener hands to the screen it opens: a dictionary keyed by the setter's name
// without "set" ("dataId", "title", "typeId", "praisecount", "resourseUrl", "customerTitle",
// "dtitle", "isSearch", ...) and "isNews" for the news flag of `init:`. The factory applies the
// members it knows in the order its screen's setters must run (customerTitle, which loads the
// view, last) and ignores the rest.
using ScreenSetup = foundation::Value;
using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>(const ScreenSetup& setup)>;

// One router for the process (shared()); tests may make their own. Main thread only.
class ScreenRouter {
public:
    static ScreenRouter& shared();

    // Registers (or replaces) the factory of the screen named `className`.
    void registerScreen(std::string className, ScreenFactory factory);
    // Resources of `type` open with the screen named `className`.
    void registerResourceType(int type, std::string className);
    // Resources of every type nobody registered open with the screen named `className`.
    void registerOtherResourceTypes(std::string className);

    bool hasScreen(const std::string& className) const;
    // The name of the screen that opens resources of `type`: the one registered for the type,
    // else the one for other types, else nothing. The name may not have a factory yet.
    std::optional<std::string> screenNameForResourceType(int type) const;
    // A new screen set up from `setup`, or null when no such screen is registered.
    std::shared_ptr<ui::ViewController> makeScreen(const std::string& className, const ScreenSetup& setup = {}) const;

    // Makes the screen and pushes it, animated, on `from`'s navigation controller, and gives it
    // back. A screen that is not registered shows `from`'s failure alert instead; null then, and
    // when `from` has no navigation controller.
    std::shared_ptr<ui::ViewController> push(BaseViewController& from, const std::string& className,
                                             const ScreenSetup& setup = {}) const;
    // Makes the screen, puts it in a new navigation controller and presents that from `from`,
    // animated (the account forms). Same failure rule as push().
    bool presentInNavigationController(BaseViewController& from, const std::string& className,
                                       const ScreenSetup& setup = {}) const;

    // Forgets every registration.
    void clear();

private:
    std::shared_ptr<ui::ViewController> makeOrFail(BaseViewController& from, const std::string& className,
                                                   const ScreenSetup& setup) const;

    std::map<std::string, ScreenFactory> factories_;
    std::map<int, std::string> typeScreens_;
    std::optional<std::string> otherTypesScreen_;
};

// The class names screens register under, so openers and registrants spell them alike.
namespace screen_names {
inline constexpr const char* kIndex = "IndexViewController";                     // home
inline constexpr const char* kList = "ListViewController";                       // resource list, search
inline constexpr const char* kNewsDetail = "NewsDetailViewController";           // reader
inline constexpr const char* kVideo = "VideoViewController";
inline constexpr const char* kKnowledgeMap = "KnowledgeMapViewController";
inline constexpr const char* kTridimensionalMap = "TridimensionalMapViewController";  // footprint map
inline constexpr const char* kInterrelated = "InterrelatedViewController";      // related resources
inline constexpr const char* kXiangGuanPeople = "XiangGuanPeopleViewController";  // related people
inline constexpr const char* kDocument = "DocumentViewController";
inline constexpr const char* kSearch = "SearchViewController";                   // date search
inline constexpr const char* kSetting = "SettingViewController";                 // left menu
inline constexpr const char* kLogin = "LoginViewController";
inline constexpr const char* kReg = "RegViewController";
inline constexpr const char* kFindPassword = "FindPasswordViewController";
inline constexpr const char* kFeedBack = "FeedBackViewController";
inline constexpr const char* kAboutUs = "AboutUsViewController";
inline constexpr const char* kUpdatePassword = "UpdatePasswordViewController";
}  // namespace screen_names

}  // namespace shell
