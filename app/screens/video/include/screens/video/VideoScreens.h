// The video family's part in the program: its screen for the router and its tour step.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
class TourGuide;
}  // namespace shell

namespace screens::video {

// The video screen under its class name, for resource types 3 and 9.
void registerScreens(shell::ScreenRouter& router);
// The tour plays the lesson for two seconds and leaves a picture of it.
void addTourSteps(shell::Tour& tour);
// The step's part once the lecture's row opened the video screen: the lesson ready, its length
// shown, playing with its picture after two seconds; then held there, as the pause button holds
// it, for the step's snapshot and the next step's way home.
void watchTheLessonOnTour(shell::TourGuide& guide);

}  // namespace screens::video
