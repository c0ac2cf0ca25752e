// Reading recorded tracks: NMEA logs and GPX files.
#include "location/Track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "foundation/Files.h"
#include "location/testsupport/TrackReplay.h"

using namespace location;
using location::testsupport::nmeaSentence;

namespace {

constexpr double kKnot = 1852.0 / 3600.0;

std::string fixture(const char* name) { return *foundation::Files::readFile(std::string(MIRAVEL_FIXTURES) + "/" + name); }

struct Want {
    double latitude, longitude;
    std::optional<double> altitude, time, course, speed;
};

// Every point of a file, read as playback reads it.
Track readAll(const std::filesystem::path& file, size_t budget = TrackReader::kReadBudget) {
    TrackReader reader(file);
    Track track;
    TrackPoint point;
    for (TrackReader::Step step; (step = reader.next(point, budget)) != TrackReader::Step::End;)
        if (step == TrackReader::Step::Point) track.points.push_back(point);
    track.error = reader.error();
    return track;
}

// A folder of the test's own for the files it writes.
struct TrackFolder {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("track-" + foundation::Files::randomUuid());
    TrackFolder() { std::filesystem::create_directories(path); }
    ~TrackFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const char* name, const std::string& content) const {
        std::ofstream(path / name, std::ios::binary) << content;
        return path / name;
    }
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
    const TrackFolder folder;
    // A GPX file behind a byte order mark and blank lines, under a name that says nothing.
    const Track gpx = readAll(folder.write("a.track", "\xEF\xBB\xBF\n  " + fixture("walk.gpx")));
    EXPECT_EQ(gpx.points, parseGpxTrack(fixture("walk.gpx")).points);
    EXPECT_EQ(gpx.error, "");
    const Track nmea = readAll(folder.write("b.gpx", fixture("walk.nmea")));
    EXPECT_EQ(nmea.points, parseNmeaTrack(fixture("walk.nmea")).points);
    const Track blank = readAll(folder.write("c.nmea", "\n \r\n"));
    EXPECT_TRUE(blank.points.empty());
    EXPECT_EQ(blank.error, "the NMEA log holds no position fix");
    const Track missing = readAll(folder.path / "none.nmea");
    EXPECT_TRUE(missing.points.empty());
    EXPECT_EQ(missing.error, "cannot read the track file " + (folder.path / "none.nmea").string());
}

// A time of day that goes back on the same date is earlier, not the next day's: playback
// takes its 1 s step there instead of waiting a day. The date moves the day on.
TEST(NmeaTrack, DatesTimesByTheRmcDate) {
    const auto rmc = [](const char* time, const char* date) {
        return nmeaSentence(std::string("GPRMC,") + time + ",A,3954.0000,N,11623.0000,E,,," + date + ",,,A");
    };
    const auto gga = [](const char* time) {
        return nmeaSentence(std::string("GPGGA,") + time + ",3954.0000,N,11623.0000,E,1,08,1.0,50.0,M,0.0,M,,");
    };
    struct Case {
        const char* what;
        std::string log;
        std::vector<double> times;
    };
    const Case cases[] = {
        {"a step back on one date", rmc("120001", "010124") + rmc("120000", "010124") + rmc("120002", "010124"),
         {43201, 43200, 43202}},
        {"midnight with the date", rmc("235959", "311223") + rmc("000000", "010124"), {86399, 86400}},
        {"a GGA before its RMC takes the new date", rmc("235959", "311223") + gga("000000") + rmc("000000", "010124"),
         {86399, 86400}},
        {"a step back without any date", gga("120001") + gga("120000"), {43201, 43200}},
        {"a date that goes back", rmc("120000", "020124") + rmc("120000.5", "010124"), {43200, 43200.5 - 86400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Track track = parseNmeaTrack(c.log);
        std::vector<double> times;
        for (const TrackPoint& point : track.points) times.push_back(point.time.value_or(-1));
        EXPECT_EQ(times, c.times);
    }
}

// A GPX file that breaks off (a copy cut short, a disk that filled) keeps the points before
// the damage, and says what the damage is.
TEST(GpxTrack, KeepsThePointsBeforeTheDamage) {
    const std::string whole = fixture("walk.gpx");
    const std::string cut = whole.substr(0, whole.find("<trkpt lat=\"91.0\"") + 12);
    for (const Track& track : {parseGpxTrack(cut), readAll(TrackFolder().write("cut.gpx", cut))}) {
        ASSERT_EQ(track.points.size(), 2u);
        EXPECT_EQ(track.points[1].coordinate.latitude, 39.924);
        EXPECT_TRUE(track.error.starts_with("the GPX file does not parse: ")) << track.error;
    }
}

// The damage is told at its place in the file, whatever comes before the first tag: a byte order
// mark and a whole chunk of blank lines.
TEST(TrackFile, TellsWhereTheDamageIsBehindABlankChunk) {
    const std::string broken = "<gpx><trk></gpx>";
    const std::string prefix = "\xEF\xBB\xBF" + std::string(TrackReader::kChunkBytes - 3, '\n');
    const TrackFolder folder;
    const auto offsetOf = [](const std::string& error) {
        const size_t at = error.rfind("at offset ");
        return at == std::string::npos ? std::string::npos : std::stoul(error.substr(at + 10));
    };
    const size_t alone = offsetOf(readAll(folder.write("alone.gpx", broken)).error);
    ASSERT_NE(alone, std::string::npos);
    EXPECT_EQ(offsetOf(readAll(folder.write("behind.gpx", prefix + broken)).error), prefix.size() + alone);
}

// A long file is read a chunk at a time: one call reads about its budget, and what it keeps
// does not grow with the file.
TEST(TrackFile, ReadsALongFileAPieceAtATime) {
    const TrackFolder folder;
    const std::string filler(3 * TrackReader::kChunkBytes, ' ');
    const std::string fix = nmeaSentence("GPGGA,120000,3954.0000,N,11623.0000,E,1,08,1.0,50.0,M,0.0,M,,");
    for (const std::string& content : {"x" + filler + "\n" + fix, "<gpx>" + filler + "<trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>"}) {
        SCOPED_TRACE(content.substr(0, 5));
        TrackReader reader(folder.write("long", content));
        TrackPoint point;
        int laters = 0;
        TrackReader::Step step;
        while ((step = reader.next(point, TrackReader::kChunkBytes)) == TrackReader::Step::Later) ++laters;
        EXPECT_EQ(step, TrackReader::Step::Point);
        EXPECT_GE(laters, 2);
        EXPECT_EQ(reader.next(point), TrackReader::Step::End);
        EXPECT_EQ(reader.error(), "");
    }
}

