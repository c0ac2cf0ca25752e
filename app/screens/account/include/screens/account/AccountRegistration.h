// The account family's entries for the program: its screens for the router and its tour steps.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::account {

void registerScreens(shell::ScreenRouter& router);
void addTourSteps(shell::Tour& tour);

}  // namespace screens::account
