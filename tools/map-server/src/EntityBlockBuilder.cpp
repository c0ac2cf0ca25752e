#include "EntityBlockBuilder.h"

#include <cstring>

namespace map_server {
namespace {

// The order layers appear in: regions, buildings, lines, 3-D lines, images, places, names.
const int kLayerOrder[] = {7, 8, 4, 12, 9, 3, 5, 13};

}  // namespace

void putU16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}

void putU32(std::string& out, uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void setU32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(value >> (8 * i) & 0xFF);
}

RecordRef EntityBlockBuilder::addRecord(int layerType, uint32_t style, std::string bytes) {
    Set& set = layers_[layerType][style];
    set.records.push_back(std::move(bytes));
    return {layerType, style, set.records.size() - 1};
}

void EntityBlockBuilder::addLabel(int layerType, uint32_t style, uint8_t mask, uint16_t value,
                                  const std::u16string& text, const std::vector<RecordRef>& arcs) {
    Set& set = layers_[layerType][style];
    set.records.push_back(std::string(4 + 2 * text.size() + 6 * arcs.size(), '\0'));
    set.labels.push_back({mask, value, text, arcs});
}

std::string EntityBlockBuilder::build() const {
    if (layers_.empty()) return {};
    std::vector<std::pair<int, const std::map<uint32_t, Set>*>> layers;
    for (int type : kLayerOrder)
        if (auto it = layers_.find(type); it != layers_.end()) layers.push_back({type, &it->second});

    std::string block(1, char(layers.size()));
    size_t sets = 0;
    for (const auto& [type, styles] : layers) {
        putU16(block, uint32_t(styles->size()));
        block += char(type);
        sets += styles->size();
    }
    const size_t directory = block.size();
    block.resize(directory + 8 * sets);
    // Bodies in directory order; where each record lands, for the references.
    std::map<std::pair<int, uint32_t>, std::vector<uint32_t>> recordOffsets;
    std::vector<std::pair<size_t, const Set*>> labelSets;  // body offset of each label set
    size_t k = 0;
    for (const auto& [type, styles] : layers) {
        for (const auto& [style, set] : *styles) {
            setU32(block, directory + 8 * k, style);
            setU32(block, directory + 8 * k + 4, uint32_t(block.size()));
            ++k;
            putU16(block, uint32_t(set.records.size()));
            for (const std::string& r : set.records) putU16(block, uint32_t(r.size()));
            auto& offsets = recordOffsets[{type, style}];
            if (!set.labels.empty()) labelSets.push_back({block.size(), &set});
            for (const std::string& r : set.records) {
                offsets.push_back(uint32_t(block.size()));
                block += r;
            }
        }
    }
    for (const auto& [at, set] : labelSets) {
        size_t offset = at;
        for (const Label& label : set->labels) {
            std::string r(1, char(label.mask));
            putU16(r, label.value);
            r += char(label.arcs.size());
            for (char16_t c : label.text) putU16(r, c);
            for (const RecordRef& arc : label.arcs) {
                putU32(r, recordOffsets[{arc.layerType, arc.style}][arc.index]);
                putU16(r, uint32_t(layers_.at(arc.layerType).at(arc.style).records[arc.index].size()));
            }
            std::memcpy(block.data() + offset, r.data(), r.size());
            offset += r.size();
        }
    }
    return block;
}

}  // namespace map_server
