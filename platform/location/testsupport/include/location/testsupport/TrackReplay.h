// Replays of a track through gpsfake: the NMEA a receiver would send, written for a test,
// and the feeding that makes sure gpsd passes all of it to the client under test.
#pragma once

#include <ctime>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "location/Location.h"
#include "location/testsupport/GpsFake.h"

namespace location::testsupport {

// One NMEA sentence with its checksum and line end.
inline std::string nmeaSentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// One epoch as a receiver reports it: RMC (position, speed, course, date) then GGA
// (position, fix quality, HDOP 1.0, altitude), both stamped `secondsSince1970` (whole seconds).
inline std::string nmeaEpoch(long secondsSince1970, Coordinate at, double courseDegrees, double speedMetresPerSecond,
                             double altitude) {
    const time_t seconds = secondsSince1970;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[48], date[48], latitude[48], longitude[48];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::snprintf(date, sizeof date, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
    const auto angle = [](double degrees, int width, char* out, size_t size) {
        const double magnitude = std::fabs(degrees);
        const int whole = int(magnitude);
        std::snprintf(out, size, "%0*d%09.6f", width, whole, (magnitude - whole) * 60);
    };
    angle(at.latitude, 2, latitude, sizeof latitude);
    angle(at.longitude, 3, longitude, sizeof longitude);
    const std::string north = at.latitude < 0 ? "S" : "N", east = at.longitude < 0 ? "W" : "E";
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.3f,%.2f", speedMetresPerSecond * 3600 / 1852, courseDegrees);
    char altitudeText[32];
    std::snprintf(altitudeText, sizeof altitudeText, "%.1f", altitude);
    return nmeaSentence(std::string("GPRMC,") + time + ",A," + latitude + "," + north + "," + longitude + "," +
                        east + "," + numbers + "," + date + ",,,A") +
           nmeaSentence(std::string("GPGGA,") + time + "," + latitude + "," + north + "," + longitude + "," + east +
                        ",1,08,1.0," + altitudeText + ",M,0.0,M,,");
}

// One epoch of a replayed track.
struct Epoch {
    long time;   // seconds since 1970
    Coordinate at;
    double course;   // degrees
    double speed;    // metres per second
    double altitude;
};

// Where the probe epochs of a replay lie: far from any track of the tests.
inline constexpr Coordinate kProbePosition{-45.5, -60.25};

// Ten epochs a second apart from `start`, walking north-east through Beijing, turning and
// speeding up as it goes.
inline std::vector<Epoch> sampleWalk(long start) {
    std::vector<Epoch> walk;
    for (int i = 0; i < 10; ++i)
        walk.push_back({start + i, {39.9 + 0.0001 * i, 116.38 + 0.00015 * i}, 5.0 + 9.5 * i, 1.25 + 0.5 * i, 44.0 + i});
    return walk;
}

// A replay in a folder of its own: the log of a track, and gpsfake on it.
//
// gpsd opens a receiver when a client's watch asks for it, and for a moment after that sets
// the line up and drops what arrives. The log therefore leads with kProbes epochs at
// kProbePosition (a second apart, ending a second before the track), which the test feeds one
// at a time until its client reports one (feedProbesUntil), so no epoch of the track is lost.
class TrackReplay {
public:
    static constexpr size_t kProbes = 200;

    explicit TrackReplay(std::vector<Epoch> track)
        : folder_(std::filesystem::temp_directory_path() / ("gpsfake-replay-" + foundation::Files::randomUuid())),
          track_(std::move(track)) {
        std::filesystem::create_directories(folder_);
        std::string log;
        for (size_t i = 0; i < kProbes; ++i)
            log += nmeaEpoch(track_.front().time - long(kProbes - i), kProbePosition, 0, 0, 0);
        for (const Epoch& epoch : track_) log += nmeaEpoch(epoch.time, epoch.at, epoch.course, epoch.speed, epoch.altitude);
        (void)foundation::Files::writeFileAtomically(folder_ / "track.nmea", log);
        lines_ = 2 * (kProbes + track_.size());
        fake_ = std::make_unique<GpsFake>(folder_ / "track.nmea", folder_ / "gpsfake.out");
    }
    ~TrackReplay() {
        fake_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TrackReplay(const TrackReplay&) = delete;
    TrackReplay& operator=(const TrackReplay&) = delete;

    GpsFake& fake() { return *fake_; }
    const std::vector<Epoch>& track() const { return track_; }

    // What gpsfake and its daemon printed, for a failure's message.
    std::string output() const { return foundation::Files::readFile(folder_ / "gpsfake.out").value_or(""); }

    // Feeds probe epochs one at a time, running `loop` a moment after each, until `synced`
    // holds; false when the probes ran out first.
    bool feedProbesUntil(foundation::RunLoop& loop, const std::function<bool()>& synced) {
        for (size_t i = 0; i < kProbes && !synced(); ++i) {
            fake_->feed(2);
            runLoopUntil(loop, synced, testkit::seconds(0.05));   // together the patience for a start
        }
        return synced();
    }

    // Lets the rest of the log go; at its end gpsd closes the receiver.
    void feedAll() { fake_->feed(lines_ + 1); }

private:
    std::filesystem::path folder_;
    std::vector<Epoch> track_;
    size_t lines_ = 0;
    std::unique_ptr<GpsFake> fake_;
};

}  // namespace location::testsupport
