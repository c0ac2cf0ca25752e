/*
 * Produces the configuration documents the map server hands out. These are the city directory as
 * JSON re-encoded to code page 936, the version reply, the bundled record files, a minimal style
 * file and a resource pack. directoryCities puts the town first, followed by a fixed list of
 * cities that have no data. directoryDocument builds either a country entry listing every city or,
 * for hot cities, the town alone.
 */
#include "map_server/ConfigDocuments.h"

#include <iconv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include "HttpRules.h"
#include "map_server/CityGenerator.h"
#include "map_server/MapServer.h"

namespace map_server {
namespace {

using Json = nlohmann::json;

// Each UTF-16 code unit is encoded on its own, as 1, 2 or 3 bytes; for example, 0x660E becomes E6
// 98 8E.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Appends the value in little-endian byte order.
void putU32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k) & 0xFF);
}

// The centre x and y are the integer midpoints of the bounds, and "dom" is always 1.
Json record(int id, const std::u16string& name, const std::string& stem, const std::string& initials, int level,
            const Rect& bounds, uint32_t version, size_t size, int traffic, int levelClass) {
    return Json{{"i", id},
                {"n", utf8(name)},
                {"p", stem},
                {"h", initials},
                {"l", level},
                {"x", (bounds.left + bounds.right) / 2},
                {"y", (bounds.bottom + bounds.top) / 2},
                {"v", version},
                {"s", size},
                {"bl", bounds.left},
                {"bt", bounds.top},
                {"br", bounds.right},
                {"bb", bounds.bottom},
                {"its", traffic},
                {"dom", 1},
                {"cl", levelClass}};
}

// Made-up cities: odd byte lengths come from ASCII letters and digits in the name; the
// traditional forms have ASCII second bytes in code page 936 (東 '|', 嶽 '[', 淺 '\', 慮 ']',
// 憑 '{', 倉 '}', 園 '@').
struct OtherCity {
    int id;
    const char16_t* name;
    const char* stem;
};
constexpr OtherCity kOtherCities[] = {
    {201, u"港口市", "gangkou"},    {202, u"A城", "acheng"},       {203, u"新区1", "xinqu1"},
    {204, u"東莞", "dongguan"},     {205, u"嶽陽", "yueyang"},     {206, u"淺水灣", "qianshuiwan"},
    {207, u"慮山", "lushan"},       {208, u"憑祥", "pingxiang"},   {209, u"倉頡鎮", "cangjie"},
    {210, u"園林7", "yuanlin7"},    {211, u"K", "k"},              {212, u"呼和浩特市", "huhehaote"},
    {213, u"明都市开发区2", "kaifaqu2"}, {214, u"乌鲁木齐", "wulumuqi"}, {215, u"東園\\路", "dongyuanlu"},
};
constexpr int64_t kOtherCitySide = 65536;

}  // namespace

std::string toCodePage936(const std::string& text) {
    // If the converter cannot be opened, the result is an empty string.
    iconv_t converter = iconv_open("CP936", "UTF-8");
    if (converter == iconv_t(-1)) return {};
    // The output starts at the input size plus 16 bytes and doubles each time iconv reports E2BIG.
    // The number of bytes already written is kept across each resize.
    std::string out(text.size() + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* at = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &at, &outLeft) != size_t(-1)) continue;
        if (errno == E2BIG) {
            const size_t used = size_t(at - out.data());
            out.resize(out.size() * 2);
            at = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // A character the code page lacks (or broken UTF-8): drop one byte and go on.
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    // The buffer is trimmed to the bytes actually written.
    out.resize(size_t(at - out.data()));
    return out;
}

std::vector<DirectoryCity> directoryCities(const CityGenerator& city) {
    std::vector<DirectoryCity> cities{{kTownId, u"明都市", kTownStem, city.cityBounds()}};
    // In a row south of the synthetic area, so no view of it meets them.
    const Rect region = city.regionBounds();
    int64_t left = region.left;
    for (const OtherCity& other : kOtherCities) {
        // Each city is a 65536-unit square. Its top lies one side below the region's bottom, and
        // the left edges are 131072 apart starting at the region's left edge. For example, a
        // region bottom of B gives each city a top of B − 65536 and a bottom of B − 131072.
        const int64_t top = region.bottom - kOtherCitySide;
        cities.push_back({other.id, other.name, other.stem, Rect{left, top, left + kOtherCitySide, top - kOtherCitySide}});
        left += 2 * kOtherCitySide;
    }
    return cities;
}

std::string directoryDocument(const CityGenerator& city, uint32_t version, bool hotCities, size_t townFileSize) {
    Json cities = Json::array();
    Rect all = city.regionBounds();
    for (const DirectoryCity& c : directoryCities(city)) {
        // Only the town has data, traffic and an offline file.
        const bool town = c.id == kTownId;
        // Every city is given level 12 and class 2. Cities other than the town use their stem as
        // initials and get a size and traffic of 0.
        cities.push_back(record(c.id, c.name, c.stem, town ? "MDS" : c.stem, 12, c.bounds, city.dataVersion(),
                                town ? townFileSize : 0, town ? 3 : 0, 2));
        // all grows to cover every city, and that becomes the bounds of the country entry.
        all = Rect{std::min(all.left, c.bounds.left), std::max(all.top, c.bounds.top), std::max(all.right, c.bounds.right),
                   std::min(all.bottom, c.bounds.bottom)};
    }
    Json top;
    if (hotCities) {
        // cities.front() is the town because directoryCities always lists it first.
        top = Json::array({cities.front()});  // the town alone
    } else {
        Json country = record(1, u"全国", "quanguo", "QG", 5, all, city.dataVersion(), 0, 0, 0);
        country["c"] = cities;
        top = Json::array({country});
    }
    // The JSON is produced as UTF-8 and converted only after that.
    return toCodePage936(Json{{"fver", 1}, {"dver", version}, {"cities", top}}.dump());
}

std::string versionDocument(uint32_t dataVersion, const ServerVersions& v, const std::vector<OfflineFile>& files) {
    Json extend = Json::array();
    // There is one entry per offline file, and each carries the same dataVersion.
    for (const OfflineFile& file : files)
        extend.push_back({{"cityid", file.cityId}, {"ver", dataVersion}, {"size", file.size}});
    const Json reply{{"result", {{"error", 0}}},
                     {"content",
                      {{"v_dat", dataVersion},
                       {"v_note", v.note},
                       {"v_msty", v.mapStyle},
                       {"v_isty", v.trafficStyle},
                       {"v_ssty", v.satelliteStyle},
                       {"v_cdx", v.directory},
                       {"v_hot", v.hotCities},
                       {"v_rsc", v.resourcePack},
                       {"v_date", v.date}}},
                     {"extend", extend}};
    return reply.dump();
}

std::vector<RecordFile> bundledRecords(const CityGenerator& city, const ServerVersions& v) {
    // The text the engine writes for what it holds, with its zero byte.
    const std::string version = "{\"d\":" + std::to_string(city.dataVersion()) + ",\"note\":" + std::to_string(v.note) +
                                ",\"maps\":" + std::to_string(v.mapStyle) + ",\"itss\":" +
                                std::to_string(v.trafficStyle) + ",\"doms\":" + std::to_string(v.satelliteStyle) +
                                ",\"c\":" + std::to_string(v.directory) + ",\"v_rsc\":" + std::to_string(v.resourcePack) +
                                ",\"h\":" + std::to_string(v.hotCities) + "}" + std::string(1, '\0');
    const std::pair<const char*, std::string> records[] = {
        {"DVDirectory", directoryDocument(city, v.directory, false, 0)},
        {"DVHotcity", directoryDocument(city, v.hotCities, true, 0)},
        {"DVVersion", version},
    };
    std::vector<RecordFile> files;
    for (const auto& [stem, bytes] : records)
        for (const char* variant : {"", "_Retina"}) files.push_back({std::string(stem) + variant + ".cfg", bytes});
    return files;
}

std::string styleFile(uint32_t format) {
    // Header value (8 bytes, the format number second), then one mode: its offset, then the
    // mode block: background colour, one level, the offset of the record-kind table, an
    // empty level (no groups) and an empty kind table.
    std::string payload;
    putU32(payload, 0x454C5953);  // "SYLE"
    putU32(payload, format);
    payload += char(1);  // one mode
    // Offsets count from the start of the returned file: 32 hex characters and 32 zero bytes come
    // before the payload, 9 payload bytes are already written, and the offset itself takes 4 more,
    // so the mode block is at 64 + 9 + 4 = 77.
    const uint32_t modeBlock = 64 + uint32_t(payload.size()) + 4;
    putU32(payload, modeBlock);
    const uint8_t background[] = {0xF2, 0xEF, 0xE9, 0xFF};
    payload.append(reinterpret_cast<const char*>(background), 4);
    payload += char(1);  // levels
    // The kind table follows the colour (4), the level count (1), this offset (4) and the group
    // count (1), so it starts at modeBlock + 10, which is 87.
    putU32(payload, modeBlock + 4 + 1 + 4 + 1);
    payload += char(0);  // the level's group count
    payload += char(0);  // record kinds
    // The hex MD5 covers the payload only and not the zero padding.
    return md5Hex(payload) + std::string(32, '\0') + payload;
}

std::string resourcePack(uint32_t version) {
    // The six data bytes are split into three 2-byte files at offsets 0, 2 and 4, as the index
    // lists them.
    const std::string data = "[][][]";
    const std::string index =
        R"({"ua":0,"files":[{"n":"point.sty","p":0,"l":2},{"n":"line.sty","p":2,"l":2},{"n":"imgres.cfg","p":4,"l":2}]})";
    std::string pack = "RS";
    putU32(pack, version);
    putU32(pack, 1);  // format
    putU32(pack, uint32_t(index.size()));
    // Layout: "RS", the version, the format, the index length and the MD5 hex of the index
    // followed by the data, then the index and the data themselves.
    pack += md5Hex(index + data);
    return pack + index + data;
}

}  // namespace map_server
