/*
 * Builds a unit-batch reply: each key is decoded, its block looked up, and compared with the
 * version the client holds. The reply is a u32 count, then one (length, 0) pair per key, then the
 * data records in key order. Negative lengths, -1 for no data and -2 for already held, add no
 * bytes to the body.
 */
#include "VectorReplies.h"

#include <vector>

#include "EntityBlockBuilder.h"
#include "RequestTarget.h"

namespace map_server {

std::string unitBatchReply(const CityGenerator& city, const std::string& keys, const std::string& versions) {
    const std::vector<std::string> keyList = splitList(keys), versionList = splitList(versions);
    std::vector<std::string> parts;
    std::vector<int32_t> lengths;
    for (size_t i = 0; i < keyList.size(); ++i) {
        // Keys past the end of the version list count as holding nothing.
        const uint32_t held = i < versionList.size() ? decimalOrZero(versionList[i]) : 0;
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
        // As unsigned values, -1 and -2 are written as 0xFFFFFFFF and 0xFFFFFFFE.
        putU32(reply, uint32_t(length));
        putU32(reply, 0);
    }
    for (const std::string& part : parts) reply += part;
    return reply;
}

}  // namespace map_server
