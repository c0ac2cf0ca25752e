// What the home family gives the program: its screen for the router and its tour step.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::home {

// IndexViewController under its class name.
void registerScreens(shell::ScreenRouter& router);
// "home": the menu from the server, every column's icon and label, and the start-up time.
void addTourSteps(shell::Tour& tour);

}  // namespace screens::home
