/*
 * Shifts positions by a fixed polynomial-and-sine term plus height, time and pseudo-random terms.
 * A track remembers the last time, two positions, a reset counter and a random seed. A call with
 * initialise 0 seeds the track, and later calls advance it. OffsetSin is the series sine used by
 * every term, and the two transforms give the position-only shifts that Convert scales into
 * degrees.
 */
#include "framework/map/sdkutil/OffsetDatum.h"

#include <cmath>

namespace _tavin_framework {

namespace {

// Coordinates are integers of 1/3686400 degree. For example, 116 degrees arrive as 427622400.
constexpr double kUnitsPerDegree = 3686400;
constexpr double kRadiansPerDegree = 0.0174532925199433;
constexpr double kK = 0.6667;  // not 2/3

constexpr double kPi = 3.141592653589794;
constexpr double k2Pi = 6.283185307179588;
constexpr double k6Pi = 18.849555921538762;
constexpr double kPiOver3 = 1.047197551196598;
constexpr double kPiOver12 = 0.2617993877991495;
constexpr double kPiOver30 = 0.1047197551196598;

// One step of the datum's random sequence: a value in [0, 1).
double NextRandom(double previous) {
    const double v = previous * 314159269 + 453806245;
    // Takes v modulo 2 and halves it, which keeps the result in [0, 1). For example, v = 5.5 gives
    // 1.5 / 2 = 0.75.
    return (v - 2.0 * uint32_t(v / 2)) / 2;
}

}  // namespace

double OffsetSin(double x) {
    double sign = x < 0 ? -1 : 1;
    double r = std::fabs(x);
    // Removes whole turns from |x|. It then folds (pi, 2 pi) back onto (0, pi) with a sign flip,
    // because sin r = -sin(r - pi).
    r -= std::trunc(r / 6.28318530717959) * 6.28318530717959;
    if (r > 3.141592653589793) {
        r -= 3.141592653589793;
        sign = -sign;
    }
    const double r2 = r * r;
    // Horner form of r - r^3/3! + r^5/5! - ... - r^11/11!.
    return sign * r *
           (1 - r2 * (0.166666666666667 -
                      r2 * (0.00833333333333333 -
                            r2 * (0.000198412698412698 - r2 * (2.75573192239859e-6 - r2 * 2.50521083854417e-8)))));
}

double OffsetTransformLon(double x, double y) {
    // A quadratic in x and y, a square-root term, and six sine terms of x at falling frequencies,
    // each sine group scaled by kK.
    return 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) +
           kK * (20 * OffsetSin(k6Pi * x) + 20 * OffsetSin(k2Pi * x)) +
           kK * (20 * OffsetSin(kPi * x) + 40 * OffsetSin(kPiOver3 * x)) +
           kK * (150 * OffsetSin(kPiOver12 * x) + 300 * OffsetSin(kPiOver30 * x));
}

double OffsetTransformLat(double x, double y) {
    // Like the longitude shift, but the last four sine terms take y.
    return -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) +
           kK * (20 * OffsetSin(k6Pi * x) + 20 * OffsetSin(k2Pi * x)) +
           kK * (20 * OffsetSin(kPi * y) + 40 * OffsetSin(kPiOver3 * y)) +
           kK * (160 * OffsetSin(kPiOver12 * y) + 320 * OffsetSin(kPiOver30 * y));
}

int COffsetDatumTrack::Reject(uint32_t* outLongitude, uint32_t* outLatitude) {
    // Null outputs are skipped; any output that was given is set to 0.
    if (outLongitude) *outLongitude = 0;
    if (outLatitude) *outLatitude = 0;
    return kOffsetDatumRejected;
}

int COffsetDatumTrack::Convert(int initialise, uint32_t longitude, uint32_t latitude, int32_t height, uint32_t time,
                               uint32_t* outLongitude, uint32_t* outLatitude) {
    // The height and area checks run before any state changes, so these refusals leave the track
    // untouched.
    if (height >= 5001) return Reject(outLongitude, outLatitude);
    const double lon = longitude / kUnitsPerDegree;
    const double lat = latitude / kUnitsPerDegree;
    // The area test is in degrees: 116 E, 40 N passes, while 140 E is refused.
    if (lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271) return Reject(outLongitude, outLatitude);

    if (initialise == 0) {
        counter_ = 3.0;
        lastTime_ = currentTime_ = time;
        lastPosition_[0] = savedPosition_[0] = longitude;
        lastPosition_[1] = savedPosition_[1] = latitude;
        // Example seed: time 1000 gives 1000 - 2801 x 0.357 = 0.043. A zero time seeds 0.3.
        random_ = time != 0 ? time - std::trunc(time / 0.357) * 0.357 : 0.3;
        if (outLongitude) *outLongitude = longitude;
        if (outLatitude) *outLatitude = latitude;
        return 0;
    }

    currentTime_ = time;
    // The difference is unsigned, so it is never negative; only an unchanged time reaches the
    // first branch. A gap between 0 and 120 seconds changes no track state.
    const double seconds = uint32_t(time - lastTime_) / 1000.0;
    if (seconds <= 0) {
        lastTime_ = time;
        lastPosition_[0] = savedPosition_[0];
        lastPosition_[1] = savedPosition_[1];
        counter_ += 3;
    } else if (seconds > 120) {
        lastTime_ = time;
        // counter_ equals 3 only when neither reset branch has run since the start call. For
        // example, 400000 units over 121 s is about 3306 a second and is refused.
        if (counter_ == 3.0) {
            savedPosition_[0] = longitude;
            savedPosition_[1] = latitude;
            const double distance = std::hypot(longitude - lastPosition_[0], latitude - lastPosition_[1]);
            if (distance / seconds > 3185) return Reject(outLongitude, outLatitude);
            lastPosition_[0] = longitude;
            lastPosition_[1] = latitude;
        } else {
            lastPosition_[0] = savedPosition_[0];
            lastPosition_[1] = savedPosition_[1];
            counter_ += 3;
        }
    }

    // The shifts depend on position only, measured from 105 E, 35 N. Height in thousandths, a sine
    // of the time and the two random draws are added on top.
    const double dLon = OffsetTransformLon(lon - 105, lat - 35);
    const double dLat = OffsetTransformLat(lon - 105, lat - 35);
    const double h = height * 0.001;
    const double s = OffsetSin(time * kRadiansPerDegree);
    const double r1 = NextRandom(random_);
    const double r2 = NextRandom(r1);
    // Only the second draw is kept as the seed, so each conversion advances the sequence by two
    // steps.
    random_ = r2;

    const double q = OffsetSin(lat * kRadiansPerDegree);
    const double m = 1 - 0.00669342 * q * q;
    const double n = 6378245 / std::sqrt(m);
    // The longitude shift is divided by n times the cosine of the latitude; the latitude shift is
    // divided by a term that falls with m to the power 1.5.
    const double outLon = lon + (h + dLon + s + r1) * 180 / (n * std::cos(lat * kRadiansPerDegree) * 3.1415926);
    const double outLat =
        lat + (h + dLat + s + r2) * 180 / ((6335552.7273521 / (std::sqrt(m) * m)) * 3.1415926);
    // The results are truncated toward zero back into integer units.
    if (outLongitude) *outLongitude = uint32_t(std::trunc(outLon * kUnitsPerDegree));
    if (outLatitude) *outLatitude = uint32_t(std::trunc(outLat * kUnitsPerDegree));
    return 0;
}

int Wgs84ToOffsetLL(int initialise, uint32_t longitude, uint32_t latitude, int32_t height, int32_t,
                    uint32_t time, uint32_t* outLongitude, uint32_t* outLatitude) {
    // A function-local static, so every caller shares one track's positions and random sequence.
    static COffsetDatumTrack track;
    return track.Convert(initialise, longitude, latitude, height, time, outLongitude, outLatitude);
}

}  // namespace _tavin_framework
