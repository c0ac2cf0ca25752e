/*
 * Answers the traffic requests picked by "qt": live and history tiles, traffic events and offline
 * files. Each request first copies the settings under the lock, then reads only the generator, so
 * concurrent requests share no mutable state. Tile requests split "idv" into keys, parse each key,
 * and ask the generator for a record with only the parts the client lacks. Those records are then
 * packed into one package.
 */
#include "TrafficReplies.h"

#include <charconv>
#include <ctime>

namespace map_server {
namespace {

std::string param(const ReceivedRequest& request, const char* name) {
    const auto it = request.params.find(name);
    return it == request.params.end() ? std::string() : it->second;
}

// The whole text must parse, so an empty or partly numeric value fails. std::from_chars leaves out
// unchanged on failure, so callers' defaults stand.
bool number(std::string_view text, int64_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// "x_y_base,auxB,auxA": the tile and what the client holds of it.
struct AskedTile {
    TrafficTile tile;
    int64_t geometryVersion = 0, statusVersion = 0;
};
// An example key is "3_5_17,0,0". The base level must be in the traffic table. baseLevel is
// assigned only after every other check passes, although x and y may already be written when a
// later check fails.
bool parseKey(const std::string& key, AskedTile& out) {
    const size_t a = key.find('_'), b = key.find('_', a + 1), c = key.find(',', b + 1), d = key.find(',', c + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || d == std::string::npos) return false;
    int64_t base = 0;
    return number(std::string_view(key).substr(0, a), out.tile.x) &&
           number(std::string_view(key).substr(a + 1, b - a - 1), out.tile.y) &&
           number(std::string_view(key).substr(b + 1, c - b - 1), base) &&
           number(std::string_view(key).substr(c + 1, d - c - 1), out.geometryVersion) &&
           number(std::string_view(key).substr(d + 1), out.statusVersion) && trafficRowOfBase(int(base)) &&
           (out.tile.baseLevel = int(base), true);
}

// Empty text gives no items and a trailing separator adds no empty item, while "a||b" gives "a",
// "" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

}  // namespace

std::string trafficTilesPackage(const TrafficGenerator& generator, const std::string& idv, uint32_t statusVersion,
                                const TrafficSettings& settings, int64_t now, int statusBits) {
    std::vector<std::string> parts;
    for (const std::string& key : split(idv, '|')) {
        AskedTile asked;
        // Parsing stops at the first bad key, so the package holds only the records before it.
        if (!parseKey(key, asked)) break;  // the client asks for the rest
        TrafficGenerator::RecordParts what;
        // A part is sent only when the client's version differs from the current one. Matching
        // versions leave that part's length at 0.
        what.geometry = uint32_t(asked.geometryVersion) != settings.geometryVersion;
        what.status = uint32_t(asked.statusVersion) != statusVersion;
        what.statusVersion = statusVersion;
        what.statusBits = statusBits;
        what.geometryVersion = settings.geometryVersion;
        // The stamp keeps only the low 32 bits of now.
        what.stamp = uint32_t(now);
        what.validity = settings.validitySeconds;
        parts.push_back(generator.tileRecord(asked.tile, what));
    }
    return trafficPackage(parts);
}

void TrafficService::configure(const TrafficSettings& settings) {
    std::lock_guard hold(mutex_);
    settings_ = settings;
}

TrafficSettings TrafficService::settings() {
    std::lock_guard hold(mutex_);
    return settings_;
}

Reply TrafficService::answer(const ReceivedRequest& request) {
    const TrafficSettings settings = this->settings();
    // A clock set in the settings replaces the wall clock for live versions and stamps.
    const int64_t now = settings.clock ? settings.clock() : int64_t(std::time(nullptr));
    const std::string qt = param(request, "qt");
    if (qt == "vtra")
        return tiles(request, TrafficGenerator::liveStatusVersion(now, settings.statusPeriodSeconds),
                     traffic::kLiveStatusBits, settings, now);
    if (qt == "hisvtra") {
        int64_t week = 0, hour = 0;
        // A week or hour that fails to parse stays 0.
        number(param(request, "week"), week);
        number(param(request, "hour"), hour);
        return tiles(request, TrafficGenerator::historyStatusVersion(int(week), int(hour)), traffic::kHistoryStatusBits,
                     settings, now);
    }
    if (qt == "etra") {
        int64_t city = 0;
        // A missing or non-numeric "c" gives a 404; any numeric code reaches the generator, which
        // lists events only for the town.
        if (!number(param(request, "c"), city)) return {404, "text/plain", "no such city\n"};
        return {200, "application/json; charset=utf-8", generator_.eventsDocument(int(city), param(request, "time"))};
    }
    if (qt == "geovtra") return offlineFile(request, settings);
    return {404, "text/plain", "not found\n"};
}

Reply TrafficService::tiles(const ReceivedRequest& request, uint32_t statusVersion, int statusBits,
                            const TrafficSettings& settings, int64_t now) {
    Reply reply{200, "application/octet-stream",
                trafficTilesPackage(generator_, param(request, "idv"), statusVersion, settings, now, statusBits)};
    reply.checkCodeOfBody = settings.checkCode;
    return reply;
}

Reply TrafficService::offlineFile(const ReceivedRequest& request, const TrafficSettings& settings) {
    int64_t city = -1;
    // An unparsed city stays -1, which the generator rejects, and that leads to the 404 below.
    number(param(request, "city"), city);
    std::string file = generator_.offlineFile(int(city), settings.geometryVersion);
    if (file.empty()) return {404, "text/plain", "no offline traffic for this city\n"};
    // These are the digest's 32 bytes, written into the file header at offset 120.
    const std::string md5 = file.substr(120, 32);
    Reply reply{200, "application/octet-stream", std::move(file)};
    reply.checkCode = md5;
    // A resumed download names the file it holds the start of: another file is sent whole.
    const auto held = request.headers.find("checkcode");
    // Without the header, ranges are honoured. A differing digest sends the whole file, so pieces
    // of two files are never joined.
    reply.ignoreRanges = held != request.headers.end() && held->second != md5;
    return reply;
}

}  // namespace map_server
