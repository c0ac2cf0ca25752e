// The footprint map's entries for the program: its screen for the router and its tour steps.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace footprint {

void registerScreens(shell::ScreenRouter& router);
void addTourSteps(shell::Tour& tour);

}  // namespace footprint
