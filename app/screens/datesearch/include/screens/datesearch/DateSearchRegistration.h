// The date-search family's entries for the program: its screen for the router and its tour step.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::datesearch {

void registerScreens(shell::ScreenRouter& router);
void addTourSteps(shell::Tour& tour);

}  // namespace screens::datesearch
