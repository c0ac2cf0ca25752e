// map-server: the stand-in map data server. Prints its base URL on the first line of stdout
// and serves until SIGINT or SIGTERM.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "map_server/MapServer.h"
#include "stand_in/CommandLine.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: map-server [--port 0..65535] [--seed N] [--data-version N] [--files DIR]\n"
                 "                  [--chunk BYTES] [--chunk-pause MS]\n");
}

// Decimal digits that fit an unsigned 32-bit number; anything else is refused.
std::optional<uint32_t> parseCount(std::string_view text) {
    uint32_t value = 0;
    // from_chars accepts no sign or leading spaces and reports overflow past 4294967295 as an
    // error. With the end check, "12x" stops at 'x' and is refused. Empty text is also refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    map_server::MapServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a flag at the end of the line with nothing after it exits
        // with status 2.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        // --files takes any text, so it is handled before the numeric parse.
        if (arg == "--files") {
            options.filesDir = value;
            continue;
        }
        std::optional<uint32_t> number = parseCount(value);
        if (arg == "--port") {
            // For --port, the count parse is discarded and parsePort's answer decides, so a number
            // parseCount accepts can still be refused.
            const std::optional<int> port = stand_in::parsePort(value);
            number = port ? std::optional<uint32_t>(uint32_t(*port)) : std::nullopt;
        }
        if (!number) {
            std::fprintf(stderr, "map-server: %s does not take %s\n", arg.c_str(), value.c_str());
            usage();
            return 2;
        }
        if (arg == "--port") {
            options.port = int(*number);
        } else if (arg == "--seed") {
            options.seed = *number;
        } else if (arg == "--data-version") {
            options.dataVersion = *number;
        } else if (arg == "--chunk") {
            options.chunkBytes = *number;
        } else if (arg == "--chunk-pause") {
            // Capping at 60000 keeps a value such as 4000000000 from turning negative in the int
            // conversion.
            options.chunkPauseMs = int(std::min<uint32_t>(*number, 60000));
        } else {
            usage();
            return 2;
        }
    }
    stand_in::blockStopSignals();  // before the server's threads start

    std::string error;
    auto server = map_server::MapServer::start(options, error);
    if (!server) {
        std::fprintf(stderr, "map-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server->baseUrl().c_str());
    // stdout may be fully buffered when piped, so the flush lets a reader get the URL while the
    // server keeps running.
    std::fflush(stdout);
    stand_in::waitForStopSignal();
    // Reached only after a stop signal; start failures exit with status 1 instead.
    server->stop();
    return 0;
}
