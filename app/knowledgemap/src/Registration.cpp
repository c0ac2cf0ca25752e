/*
 * Registers the knowledge-map screen with the router, building each screen from the setup's
 * dataId, resource address, praise count and title, and sends resources of type 5 to that screen.
 */
#include "knowledgemap/Registration.h"

#include <shell/ScreenRouter.h>

#include "knowledgemap/view/KnowledgeMapViewController.h"

namespace knowledgemap {

namespace {

constexpr int kKnowledgeMapType = 5;

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kKnowledgeMap, [](const shell::ScreenSetup& setup) {
        auto screen = std::make_shared<KnowledgeMapViewController>();
        screen->setDataId(setup["dataId"].intValue());
        screen->setResourseUrl(setup["resourseUrl"].string());
        screen->setPraisecount(setup["praisecount"].intValue());
        screen->setCustomerTitle(setup["customerTitle"].string());   // loads the view: last
        return screen;
    });
    // A resource of type 5 opens the screen under the name registered above, so both calls must
    // use the same screen name.
    router.registerResourceType(kKnowledgeMapType, shell::screen_names::kKnowledgeMap);
}

}  // namespace knowledgemap
