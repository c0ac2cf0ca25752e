// miravel: the application's entry point.
#include "shell/ApplicationMain.h"

namespace shell {
// Written by CMake from the screen families and tour steps of this build (ProgramParts.cpp).
void registerBuiltScreens(ScreenRouter& router);
void addBuiltTourSteps(Tour& tour);
}  // namespace shell

int main(int argc, char** argv) {
    return shell::applicationMain(argc, argv, {shell::registerBuiltScreens, shell::addBuiltTourSteps});
}
