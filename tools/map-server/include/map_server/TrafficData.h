// Traffic of the synthetic city: tile records of its roads for every row of the traffic
// level table, with congestion statuses that change on the server's clock (or by weekday
// and hour for history traffic), reply packages, traffic events with details, and the
// offline traffic files of the town and of city 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_server/LevelGrid.h"

namespace map_server {

struct CityModel;

namespace traffic {
// Style ids by road class; a line's style is its class plus its status (0 clear, 1 slow,
// 2 congested, 3 blocked).
constexpr uint32_t kExpressway = 10, kMainStreet = 20, kRoad = 30;
// Point styles of the events' icons in the traffic style file.
constexpr int kAccidentStyle = 50, kRoadWorksStyle = 51, kControlStyle = 52;
constexpr uint32_t kVersionKey = 1;
// Bits a line's status takes in a status block: live traffic packs four lines a byte,
// history traffic two (the engine reads both).
constexpr int kLiveStatusBits = 2, kHistoryStatusBits = 4;
}  // namespace traffic

// How the stand-in answers traffic: its clock (seconds since 1970), how often statuses
// change, how long a tile stays valid, the geometry version, and whether tile replies carry
// a "CheckCode".
struct TrafficSettings {
    std::function<int64_t()> clock;  // empty: the wall clock
    int statusPeriodSeconds = 120;
    int validitySeconds = 60;
    uint32_t geometryVersion = 1;
    bool checkCode = true;
};

// A row of the traffic level table: the base level it is keyed by, its data level (local
// units of 2^(18 - data level)) and its square tile side.
struct TrafficRow {
    int baseLevel;
    int dataLevel;
    int64_t width;
};
// The row of a base level (6-17), or null.
const TrafficRow* trafficRowOfBase(int baseLevel);

struct TrafficTile {
    int baseLevel = 0;
    int64_t x = 0, y = 0;  // tile numbers: corner / width
    Rect rect() const;
};

// A traffic event of the town (texts in UTF-8).
struct TrafficEvent {
    int type;
    std::string title;
    std::string detail;
    int64_t x, y;
    int style;
    int64_t start, end;
};

class TrafficGenerator {
public:
    TrafficGenerator(uint32_t seed, uint32_t dataVersion);
    ~TrafficGenerator();
    TrafficGenerator(const TrafficGenerator&) = delete;
    TrafficGenerator& operator=(const TrafficGenerator&) = delete;

    // Status versions: one per period of the clock, one per weekday and hour.
    static uint32_t liveStatusVersion(int64_t now, int periodSeconds);
    static uint32_t historyStatusVersion(int week, int hour);

    // The road lines of a tile in groups (roads, main streets, expressways), in the tile's
    // local units; empty when no road crosses it.
    struct Line {
        uint32_t style;  // the road class
        std::vector<std::pair<uint16_t, uint16_t>> points;
        int64_t anchorX, anchorY;  // where its status is taken from
    };
    std::vector<std::vector<Line>> tileLines(const TrafficTile& tile) const;
    // A line's status (0-3) under a status version.
    static uint8_t statusOf(const Line& line, uint32_t statusVersion);

    struct RecordParts {
        bool geometry = true;  // false: B = 0 (the client holds the current one)
        bool status = true;    // false: A = 0 (the client holds the current one)
        uint32_t statusVersion = 0;
        int statusBits = traffic::kLiveStatusBits;  // 2 or 4
        uint32_t geometryVersion = 1;
        uint32_t stamp = 0;
        int validity = 60;
        bool versionEntry = true;
    };
    // The tile record; a tile without roads sends nothing in either block.
    std::string tileRecord(const TrafficTile& tile, const RecordParts& parts) const;

    // The offline traffic file of the town (kTownId; levels 10-17 over the town) or of city 0
    // (levels 6-9 over the region); empty for any other city.
    std::string offlineFile(int city, uint32_t geometryVersion) const;

    // The town's events and the time they were published.
    std::vector<TrafficEvent> events() const;
    static constexpr int64_t kEventsTime = 1700000000;
    // The events reply of a city, UTF-8 JSON: "1" when the client's time is the events' time.
    std::string eventsDocument(int city, const std::string& clientTime) const;

    const Rect& townBounds() const;
    const Rect& regionBounds() const;

private:
    std::unique_ptr<CityModel> model_;
};

// A reply package of tile records: "TAVIN", version 12, the part offsets, the parts.
std::string trafficPackage(const std::vector<std::string>& parts);
// The package answering an "idv" list ("x_y_base,geometry version,status version" keys
// joined by "|") under a status version: a part per key up to the first that does not read,
// its statuses of statusBits bits.
std::string trafficTilesPackage(const TrafficGenerator& generator, const std::string& idv, uint32_t statusVersion,
                                const TrafficSettings& settings, int64_t now,
                                int statusBits = traffic::kLiveStatusBits);

}  // namespace map_server
