// What one message from gpsd means to a location sink. Apart from the connection, so that a
// test or a fuzz target can read any line a daemon may send.
#pragma once

#include <optional>
#include <string_view>

#include "location/Location.h"

namespace location {

struct GpsdReport {
    std::optional<Location> location;
    std::optional<Heading> heading;
    std::optional<LocationError> error;
    // Whether gpsd gave the fix's time; a fix without one is stamped with the time it was read.
    bool dated = false;
};

// One line of gpsd's JSON. The messages are read here rather than by gpsd's client library,
// whose reader loops for ever on some lines (a text where a number belongs, broken JSON).
// Only a TPV fix of 2-D or 3-D quality whose position lies on the earth becomes a location; a
// value of another type, or outside its range (a course from 0 up to 360, a speed or an
// accuracy of 0 or more), reads as not known. A DEVICE message whose receiver was closed
// ("activated":0) becomes an error; anything else, nothing.
GpsdReport readGpsdMessage(std::string_view line);

}  // namespace location
