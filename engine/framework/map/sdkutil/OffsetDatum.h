// WGS-84 longitude/latitude into the national offset datum of the map data, with the
// datum's height, time and pseudo-random terms, which carry state from call to call.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Result of a refused conversion (0xFFFF95FF); both outputs are then 0.
constexpr int kOffsetDatumRejected = -27137;

// One track of conversions: the last times and positions and the random term. Starts
// at zero. Not thread-safe; the process-wide track below is used from the main thread.
class COffsetDatumTrack {
public:
    // Coordinates in units of 1/3686400 degree (degrees x 3600 x 1024), height in metres,
    // time in milliseconds. initialise 0 starts a track (the input comes back unchanged);
    // any other value continues it. 0, or kOffsetDatumRejected for a height of 5001 m or
    // more, a position outside the datum's area, or a jump too fast to be real.
    int Convert(int initialise, uint32_t longitude, uint32_t latitude, int32_t height, uint32_t time,
                uint32_t* outLongitude, uint32_t* outLatitude);

    double GetRandom() const { return random_; }

private:
    int Reject(uint32_t* outLongitude, uint32_t* outLatitude);

    uint32_t lastTime_ = 0;
    uint32_t currentTime_ = 0;
    double lastPosition_[2] = {0, 0};
    double savedPosition_[2] = {0, 0};
    double counter_ = 0;
    double random_ = 0;
};

// The conversion on the one process-wide track; `unused` is accepted and ignored.
int Wgs84ToOffsetLL(int initialise, uint32_t longitude, uint32_t latitude, int32_t height, int32_t unused,
                    uint32_t time, uint32_t* outLongitude, uint32_t* outLatitude);

// The series sine of the datum (reduced into [0, pi], Taylor terms up to r^11).
double OffsetSin(double x);
// The datum's shift in metres for x = longitude - 105 and y = latitude - 35 degrees.
double OffsetTransformLon(double x, double y);
double OffsetTransformLat(double x, double y);

}  // namespace _tavin_framework
