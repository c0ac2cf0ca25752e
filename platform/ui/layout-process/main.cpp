// miravel-web-layout: the web view's layout process. The web view starts it with the socket it
// speaks on as descriptor 3 and its own process id as the one argument; it ends with the web
// view (or when the web view ends it).
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "web/layout/LayoutServer.h"

int main(int argc, char** argv) {
    constexpr int kSocket = 3;
    if (argc != 2) return 2;
    // Ends with the program it serves, even one that ended without saying so.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(getppid()) != argv[1]) return 0;
    return ui::web::serveLayouts(kSocket);
}
