// The video family's part in the program: its screen for the router and its tour step.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::video {

// The video screen under its class name, for resource types 3 and 9.
void registerScreens(shell::ScreenRouter& router);
// The tour plays the lesson for two seconds and leaves a picture of it.
void addTourSteps(shell::Tour& tour);

}  // namespace screens::video
