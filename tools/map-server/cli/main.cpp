// map-server: the stand-in map data server. Prints its base URL on the first line of stdout
// and serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "map_server/MapServer.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: map-server [--port N] [--seed N] [--data-version N] [--files DIR]\n"
                 "                  [--chunk BYTES] [--chunk-pause MS]\n");
}

}  // namespace

int main(int argc, char** argv) {
    map_server::MapServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--port") {
            options.port = std::atoi(value);
        } else if (arg == "--seed") {
            options.seed = uint32_t(std::strtoul(value, nullptr, 10));
        } else if (arg == "--data-version") {
            options.dataVersion = uint32_t(std::strtoul(value, nullptr, 10));
        } else if (arg == "--files") {
            options.filesDir = value;
        } else if (arg == "--chunk") {
            options.chunkBytes = size_t(std::strtoul(value, nullptr, 10));
        } else if (arg == "--chunk-pause") {
            options.chunkPauseMs = std::atoi(value);
        } else {
            usage();
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

    std::string error;
    auto server = map_server::MapServer::start(options, error);
    if (!server) {
        std::fprintf(stderr, "map-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server->baseUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    server->stop();
    return 0;
}
