// The related-resources family's entries for the program: its screen for the router and its tour step.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::related {

void registerScreens(shell::ScreenRouter& router);
void addTourSteps(shell::Tour& tour);

}  // namespace screens::related
