#include "VectorReplies.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

#include "EntityBlockBuilder.h"

namespace map_server {
namespace {

using Json = nlohmann::json;

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

uint32_t number(const std::string& text) {
    try {
        return uint32_t(std::stoul(text));
    } catch (...) {
        return 0;
    }
}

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

Json record(int id, const std::u16string& name, const char* stem, const char* initials, int level, const Rect& bounds,
            uint32_t version, int size, int traffic, int levelClass) {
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

}  // namespace

std::string unitBatchReply(const CityGenerator& city, const std::string& keys, const std::string& versions) {
    const std::vector<std::string> keyList = splitList(keys), versionList = splitList(versions);
    std::vector<std::string> parts;
    std::vector<int32_t> lengths;
    for (size_t i = 0; i < keyList.size(); ++i) {
        const uint32_t held = i < versionList.size() ? number(versionList[i]) : 0;
        const std::optional<UnitKey> key = decodeUnitKey(keyList[i]);
        const CityGenerator::Block block = key ? city.entityBlock(key->block) : CityGenerator::Block{};
        if (block.bytes.empty()) {
            lengths.push_back(-1);
            parts.emplace_back();
        } else if (held != 0 && held >= block.version) {
            lengths.push_back(-2);
            parts.emplace_back();
        } else {
            parts.push_back(wrapDataRecord(city.dataVersion(), block.bytes, true));
            lengths.push_back(int32_t(parts.back().size()));
        }
    }
    std::string reply;
    putU32(reply, uint32_t(parts.size()));
    for (int32_t length : lengths) {
        putU32(reply, uint32_t(length));
        putU32(reply, 0);
    }
    for (const std::string& part : parts) reply += part;
    return reply;
}

std::string versionReply(const CityGenerator& city, const ServerVersions& v, const std::string& cities,
                         const std::map<int, std::string>& cityFiles) {
    Json extend = Json::array();
    for (const std::string& item : splitList(cities)) {
        const auto file = cityFiles.find(int(number(item)));
        if (file == cityFiles.end()) continue;
        extend.push_back({{"cityid", file->first}, {"ver", city.dataVersion()}, {"size", file->second.size()}});
    }
    const Json reply{{"result", {{"error", 0}}},
                     {"content",
                      {{"v_dat", city.dataVersion()},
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

std::string directoryReply(const CityGenerator& city, uint32_t version, bool hotCities,
                           const std::map<int, std::string>& cityFiles) {
    const auto file = cityFiles.find(kTownId);
    const int size = file == cityFiles.end() ? 0 : int(file->second.size());
    Json town = record(kTownId, u"明都市", kTownStem, "MDS", 12, city.cityBounds(), city.dataVersion(), size, 3, 2);
    Json cities = Json::array();
    if (hotCities) {
        cities.push_back(town);
    } else {
        Json country = record(1, u"全国", "quanguo", "QG", 5, city.regionBounds(), city.dataVersion(), 0, 0, 0);
        country["c"] = Json::array({town});
        cities.push_back(country);
    }
    return Json{{"fver", 1}, {"dver", version}, {"cities", cities}}.dump();
}

}  // namespace map_server
