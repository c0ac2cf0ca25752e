// What one message from gpsd means to a location sink. Apart from the connection, so that a
// test or a fuzz target can read any message the client library has unpacked.
#pragma once

#include <gps.h>

#include <optional>
#include <string_view>

#include "location/Location.h"

namespace location {

struct GpsdReport {
    std::optional<Location> location;
    std::optional<Heading> heading;
    std::optional<LocationError> error;
};

// `data` is what the client library made of `message`, the message's JSON text. Only what its
// own class carries counts: the library leaves the fields of earlier messages (and their
// flags, after a message it could not parse) in place. A fix whose position lies outside the
// earth's ranges is refused; other values outside theirs (a course from 0 up to 360, a speed
// or an accuracy of 0 or more) read as not known.
GpsdReport readGpsdReport(const gps_data_t& data, std::string_view message);

// One line from gpsd: unpacked into `data` by the client library, then read as above. The
// library's own reader loops for ever on some damaged JSON, so only a line that is one
// well-formed JSON object reaches it; for any other, nothing.
std::optional<GpsdReport> readGpsdMessage(gps_data_t& data, std::string_view line);

}  // namespace location
