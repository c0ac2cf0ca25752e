// content-server: starts the stand-in content and resource server and prints its base URL.
#include "content_server/ContentServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "stand_in/CommandLine.h"

namespace {

void printUsage() {
    std::fprintf(stderr,
                 "usage: content-server [--port N] [--host ADDR] [--data DIR] [--media DIR] [--db FILE]\n"
                 "                      [--token-lifetime SECONDS] [--fault TARGET:key=value,...]...\n"
                 "  Prints \"http://HOST:PORT/\" on its first line, then serves until SIGINT/SIGTERM.\n"
                 "  Fault keys: delay=MS drop redirect=HOPS status=404|500 notjson empty gzip reset times=N\n");
}

}  // namespace

// Exits 2 for a bad command line, 1 when the server cannot start, and 0 after --help or a stop by
// signal.
int main(int argc, char** argv) {
    // Starts from the test defaults, so each switch overrides only its own field.
    content_server::ContentServerOptions options = content_server::ContentServerOptions::forTests();
    // Faults are only collected here and applied once the server is running, since setFault needs
    // a started server.
    std::vector<std::pair<std::string, content_server::Fault>> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Checked before the value test, so --help needs no argument after it.
        if (option == "--help" || option == "-h") {
            printUsage();
            return 0;
        }
        // Every other option takes a value, so an option left last with nothing after it is
        // refused.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "content-server: %s needs a value\n", option.c_str());
            printUsage();
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            const std::optional<int> port = stand_in::parsePort(value);
            if (!port) {
                std::fprintf(stderr, "content-server: --port takes 0..65535, not %s\n", value.c_str());
                return 2;
            }
            options.port = *port;
        } else if (option == "--host") options.host = value;
        else if (option == "--data") options.dataDir = value;
        else if (option == "--media") options.mediaDir = value;
        else if (option == "--db") options.dbPath = value;
        else if (option == "--token-lifetime") options.tokenLifetimeSeconds = std::atoi(value.c_str());
        else if (option == "--fault") {
            std::string error;
            // The error text says which part of TARGET:key=value was refused.
            auto fault = content_server::parseFaultSwitch(value, error);
            if (!fault) {
                std::fprintf(stderr, "content-server: %s\n", error.c_str());
                return 2;
            }
            faults.push_back(std::move(*fault));
        } else {
            std::fprintf(stderr, "content-server: unknown option %s\n", option.c_str());
            printUsage();
            return 2;
        }
    }

    stand_in::blockStopSignals();   // before any thread starts

    std::string error;
    auto server = content_server::ContentServer::start(options, error);
    if (!server) {
        std::fprintf(stderr, "content-server: %s\n", error.c_str());
        return 1;
    }
    // Faults go in before the URL is printed, so whoever reads that line already meets them.
    for (const auto& [target, fault] : faults) server->setFault(target, fault);
    std::printf("%s\n", server->baseUrl().c_str());
    // Flushed because stdout into a pipe is block-buffered, and a script waiting for the first
    // line would otherwise stall.
    std::fflush(stdout);

    stand_in::waitForStopSignal();
    server->stop();
    return 0;
}
