// The program `miravel`: reads its settings, prepares the home folder, the screen and the request
// library, launches the application, then shows it in a window or walks the headless tour.
#pragma once

#include <functional>

namespace shell {

class ScreenRouter;
class Tour;

// What the modules of this build contribute (CMake writes the two functions from every
// miravel_register_screens and miravel_add_tour_steps).
struct ProgramParts {
    std::function<void(ScreenRouter&)> registerScreens;
    std::function<void(Tour&)> addTourSteps;
};

// The process entry. Exit status: 0 when the window was closed or every tour step found what it
// expected, 1 when a tour step failed or the program could not start, 2 for bad settings.
int applicationMain(int argc, char** argv, const ProgramParts& parts);

}  // namespace shell
