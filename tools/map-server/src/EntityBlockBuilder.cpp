/*
 * Serializes the layers, style sets and records added through addRecord and addLabel into one byte
 * block, and returns it from build. The builder keeps layers_ keyed by BlockLayer, so layers come
 * out in enumerator order and sets in ascending style. The block starts with a header listing each
 * layer, then a directory of sets, then each set's body. Label records are added as zero-filled
 * placeholders and filled in only at the end, once every record's offset in the block is known.
 */
#include "EntityBlockBuilder.h"

#include <cstring>

namespace map_server {

// The five line layers share type 4; any value outside the enumerators gives 0.
int geometryTypeOf(BlockLayer layer) {
    switch (layer) {
        case BlockLayer::Regions: return 7;
        case BlockLayer::Rivers:
        case BlockLayer::Lanes:
        case BlockLayer::Streets:
        case BlockLayer::MainStreets:
        case BlockLayer::Expressways: return 4;
        case BlockLayer::Buildings: return 8;
        case BlockLayer::Lines3D: return 12;
        case BlockLayer::Images: return 9;
        case BlockLayer::Places: return 3;
        case BlockLayer::LineNames: return 5;
        case BlockLayer::LineNames3D: return 13;
    }
    return 0;
}

// Relies on enumerator order: the nine layers from Regions through Images count as drawable.
bool isDrawable(BlockLayer layer) { return layer <= BlockLayer::Images; }

// Little-endian, low byte first; bits above the lowest 16 are dropped.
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

// Gives each drawable layer an empty style map, so build writes it with a set count of zero even
// when nothing is added to it.
EntityBlockBuilder::EntityBlockBuilder() {
    for (int layer = 0; isDrawable(BlockLayer(layer)); ++layer) layers_[BlockLayer(layer)];
}

RecordRef EntityBlockBuilder::addRecord(BlockLayer layer, uint32_t style, std::string bytes) {
    // Labels count here too, so a builder holding only labels is not empty().
    ++records_;
    Set& set = layers_[layer][style];
    set.records.push_back(std::move(bytes));
    return {layer, style, set.records.size() - 1};
}

void EntityBlockBuilder::addLabel(BlockLayer layer, uint32_t style, uint8_t mask, uint16_t value,
                                  const std::u16string& text, const std::vector<RecordRef>& arcs) {
    ++records_;
    Set& set = layers_[layer][style];
    // The placeholder has the exact size build writes for the label: 1 mask byte, 2 for value, 1
    // arc count, 2 per UTF-16 unit and 6 per arc (4 offset, 2 size). Body offsets and size
    // prefixes are therefore final before the arcs are resolved.
    set.records.push_back(std::string(4 + 2 * text.size() + 6 * arcs.size(), '\0'));
    set.labels.push_back({mask, value, text, arcs});
}

std::string EntityBlockBuilder::build() const {
    if (empty()) return {};
    // The header is a layer-count byte, then per layer a u16 set count and a geometry-type byte.
    std::string block(1, char(layers_.size()));
    size_t sets = 0;
    for (const auto& [layer, styles] : layers_) {
        putU16(block, uint32_t(styles.size()));
        block += char(geometryTypeOf(layer));
        sets += styles.size();
    }
    const size_t directory = block.size();
    // Reserves 8 bytes per set (style, body offset), filled as bodies are appended. With only the
    // nine default layers and one record in Streets: the header is 1 + 9*3 = 28 bytes, the
    // directory is 28..35, the body starts at 36 with u16 count and u16 size, and the record lands
    // at 40.
    block.resize(directory + 8 * sets);
    // Bodies in directory order; where each record lands, for the references.
    std::map<std::pair<BlockLayer, uint32_t>, std::vector<uint32_t>> recordOffsets;
    std::vector<std::pair<size_t, const Set*>> labelSets;  // body offset of each label set
    size_t k = 0;
    for (const auto& [layer, styles] : layers_) {
        for (const auto& [style, set] : styles) {
            setU32(block, directory + 8 * k, style);
            setU32(block, directory + 8 * k + 4, uint32_t(block.size()));
            ++k;
            putU16(block, uint32_t(set.records.size()));
            for (const std::string& r : set.records) putU16(block, uint32_t(r.size()));
            auto& offsets = recordOffsets[{layer, style}];
            // The position after the size prefixes is where the set's first label record begins.
            if (!set.labels.empty()) labelSets.push_back({block.size(), &set});
            for (const std::string& r : set.records) {
                offsets.push_back(uint32_t(block.size()));
                block += r;
            }
        }
    }
    // Labels are patched last because an arc may point at a record in a set written later.
    for (const auto& [at, set] : labelSets) {
        size_t offset = at;
        for (const Label& label : set->labels) {
            std::string r(1, char(label.mask));
            putU16(r, label.value);
            r += char(label.arcs.size());
            for (char16_t c : label.text) putU16(r, c);
            for (const RecordRef& arc : label.arcs) {
                // The offset is counted from the block's first byte. layers_.at throws if the arc
                // names a layer or style never added.
                putU32(r, recordOffsets[{arc.layer, arc.style}][arc.index]);
                putU16(r, uint32_t(layers_.at(arc.layer).at(arc.style).records[arc.index].size()));
            }
            std::memcpy(block.data() + offset, r.data(), r.size());
            offset += r.size();
        }
    }
    return block;
}

}  // namespace map_server
