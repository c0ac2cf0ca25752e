/*
 * Registers the list screen with the router, building a ListViewController from the keys of the
 * screen setup. It also maps resource types to screens: 3 and 9 open video, 5 the knowledge map,
 * and every other type the news detail.
 */
#include "screens/list/ListScreens.h"

#include "screens/list/ListViewController.h"
#include "shell/ScreenRouter.h"

namespace screens::list {

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kList, [](const shell::ScreenSetup& setup) {
        // The news flag is fixed at construction; the other values come in through setters.
        auto list = std::make_shared<ListViewController>(setup["isNews"].boolValue());
        list->setDataId(setup["dataId"].intValue());
        list->setTypeId(setup["typeId"].intValue());
        list->setDtitle(setup["dtitle"].string());
        list->setIsSearch(setup["isSearch"].intValue());
        list->setCustomerTitle(setup["customerTitle"].string());   // loads the view: last
        return list;
    });
    router.registerResourceType(3, shell::screen_names::kVideo);
    router.registerResourceType(9, shell::screen_names::kVideo);
    router.registerResourceType(5, shell::screen_names::kKnowledgeMap);
    router.registerOtherResourceTypes(shell::screen_names::kNewsDetail);
}

}  // namespace screens::list
