// What the stand-ins' programs share: reading a port and waiting for SIGINT or SIGTERM.
#pragma once

#include <optional>
#include <string_view>

namespace stand_in {

// Decimal digits for 0..65535 (0: a free port); anything else is refused.
std::optional<int> parsePort(std::string_view text);

// Blocks SIGINT and SIGTERM (and ignores SIGPIPE); call it before any thread starts, so every
// thread inherits the mask and waitForStopSignal receives them.
void blockStopSignals();
// Waits for SIGINT or SIGTERM; returns the signal.
int waitForStopSignal();

}  // namespace stand_in
