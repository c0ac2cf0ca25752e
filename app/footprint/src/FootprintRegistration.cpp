// The footprint map's place in the program: its factory for the router (the tour is FootprintTour).
#include "footprint/FootprintRegistration.h"

#include <shell/ScreenRouter.h>

#include "footprint/TridimensionalMapViewController.h"

namespace footprint {

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kTridimensionalMap, [](const shell::ScreenSetup& setup) {
        auto screen = std::make_shared<TridimensionalMapViewController>();
        screen->setTypeId(setup["typeId"].intValue());
        screen->setCustomerTitle(setup["customerTitle"].string());   // loads the view: last
        return screen;
    });
}

}  // namespace footprint
