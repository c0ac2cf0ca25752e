// miravel: the application's entry point.
#include <malloc.h>

#include "shell/ApplicationMain.h"

namespace shell {
// Written by CMake from the screen families and tour steps of this build (ProgramParts.cpp).
void registerBuiltScreens(ScreenRouter& router);
void addBuiltTourSteps(Tour& tour);
}  // namespace shell

int main(int argc, char** argv) {
    // glibc gives each thread that allocates its own heap (up to eight per core); the GL
    // driver's and decoders' threads each left a partly used one resident. Two serve this
    // program's few busy threads: the tour's peak is about 7 MB lower, start-up unchanged.
    mallopt(M_ARENA_MAX, 2);
    return shell::applicationMain(argc, argv, {shell::registerBuiltScreens, shell::addBuiltTourSteps});
}
