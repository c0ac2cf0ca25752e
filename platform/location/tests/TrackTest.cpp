// Reading recorded tracks: NMEA logs and GPX files.
#include "location/Track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "foundation/Files.h"

using namespace location;

namespace {

constexpr double kKnot = 1852.0 / 3600.0;

std::string fixture(const char* name) { return *foundation::Files::readFile(std::string(MIRAVEL_FIXTURES) + "/" + name); }

struct Want {
    double latitude, longitude;
    std::optional<double> altitude, time, course, speed;
};

void expectPoints(const Track& track, const std::vector<Want>& want) {
    EXPECT_EQ(track.error, "");
    ASSERT_EQ(track.points.size(), want.size());
    const auto near = [](std::optional<double> got, std::optional<double> expected) {
        if (!expected) return !got;
        return got && std::fabs(*got - *expected) < 1e-6;
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const TrackPoint& p = track.points[i];
        EXPECT_NEAR(p.coordinate.latitude, want[i].latitude, 1e-9);
        EXPECT_NEAR(p.coordinate.longitude, want[i].longitude, 1e-9);
        EXPECT_TRUE(near(p.altitude, want[i].altitude));
        EXPECT_TRUE(near(p.time, want[i].time)) << (p.time ? *p.time : -1);
        EXPECT_TRUE(near(p.course, want[i].course));
        EXPECT_TRUE(near(p.speed, want[i].speed));
    }
}

}  // namespace

// The log holds satellites in view, a void RMC and a no-fix GGA before the first fix, a
// damaged sentence, a GGA alone in the southern and western hemispheres and an RMC whose
// minutes are out of range; it crosses midnight.
TEST(NmeaTrack, JoinsTheSentencesOfAnEpochAndSkipsWhatHoldsNoFix) {
    const double day = 86400;
    expectPoints(parseNmeaTrack(fixture("walk.nmea")),
                 {
                     {39.9, 116 + 23.0 / 60, 48.5, 86399, 90.0, 1.944 * kKnot},
                     {39 + 54.0006 / 60, 116 + 23.0012 / 60, 49.0, day + 0.5, 45.5, 2.0 * kKnot},
                     {39 + 54.0012 / 60, 116 + 23.0024 / 60, std::nullopt, day + 1.5, std::nullopt, std::nullopt},
                     {-(33 + 54.5 / 60), -(70 + 23.25 / 60), 12.0, day + 3.5, std::nullopt, std::nullopt},
                 });
}

TEST(NmeaTrack, ReportsALogWithoutAnyFix) {
    const char* logs[] = {
        "",
        "not nmea at all\n",
        "$GPRMC,120000.00,V,,,,,,,010120,,,N*7A\r\n",
        // Latitude above 90 degrees, and a sentence cut short.
        "$GPGGA,120000.00,9100.0000,N,11623.0000,E,1,08,1.0,50.0,M,0.0,M,,\r\n$GPRMC,120001.00,A,3954.0\r\n",
    };
    for (const char* log : logs) {
        SCOPED_TRACE(log);
        const Track track = parseNmeaTrack(log);
        EXPECT_TRUE(track.points.empty());
        EXPECT_EQ(track.error, "the NMEA log holds no position fix");
    }
}

TEST(GpxTrack, ReadsTrackPointsWithTheirTimesInUtc) {
    expectPoints(parseGpxTrack(fixture("walk.gpx")),
                 {
                     {39.925, 116.389, 45.5, 1577851200.0, 180.0, 1.5},
                     {39.924, 116.389, std::nullopt, 1577851202.5, std::nullopt, std::nullopt},
                     {-33.9, -70.4, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                 });
}

TEST(GpxTrack, ReportsWhatIsNotATrack) {
    struct Case {
        const char* text;
        const char* error;   // the start of it: the parser's own words follow
    };
    const Case cases[] = {
        {"<gpx><trk><trkseg><trkpt lat='1' lon='2'>", "the GPX file does not parse: "},
        {"<kml><trkpt lat='1' lon='2'/></kml>", "the file is XML but not GPX (no gpx element)"},
        {"<gpx><wpt lat='1' lon='2'/><trk><trkseg/></trk></gpx>",
         "the GPX file holds no track point with a valid position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Track track = parseGpxTrack(c.text);
        EXPECT_TRUE(track.points.empty());
        EXPECT_TRUE(track.error.starts_with(c.error)) << track.error;
    }
}

TEST(TrackFile, TellsTheKindByContent) {
    const auto folder = std::filesystem::temp_directory_path() / ("track-" + foundation::Files::randomUuid());
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };
    // A GPX file behind a byte order mark and blank lines, under a name that says nothing.
    const Track gpx = readTrackFile(write("a.track", "\xEF\xBB\xBF\n  " + fixture("walk.gpx")));
    EXPECT_EQ(gpx.points.size(), 3u);
    const Track nmea = readTrackFile(write("b.gpx", fixture("walk.nmea")));
    EXPECT_EQ(nmea.points.size(), 4u);
    const Track missing = readTrackFile(folder / "none.nmea");
    EXPECT_TRUE(missing.points.empty());
    EXPECT_EQ(missing.error, "cannot read the track file " + (folder / "none.nmea").string());
    std::filesystem::remove_all(folder);
}
