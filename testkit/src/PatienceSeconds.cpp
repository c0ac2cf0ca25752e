// patience BASE_SECONDS: prints, in whole seconds, the real-time patience for a wait whose base
// (idle machine, plain build) is BASE_SECONDS, as the test programs of this tree scale it. For
// the test scripts' own waits, so they scale in the one place the tests do.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "testkit/Patience.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const double base = argc == 2 ? std::strtod(argv[1], &end) : 0;
    if (argc != 2 || end == argv[1] || *end || !(base > 0)) {
        std::fprintf(stderr, "usage: patience BASE_SECONDS (a number above 0)\n");
        return 2;
    }
    std::printf("%.0f\n", std::ceil(testkit::seconds(base)));
    return 0;
}
