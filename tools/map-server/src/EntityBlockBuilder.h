// Lays out an entity block: layers in a real map's drawing order, one set per style, records
// in the order added, and line labels whose references point at line records of the same
// block. Every block holds every drawable layer, empty where it has nothing of its kind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace map_server {

// The layers of a block, in the order they are drawn: land use and water, the rivers (under
// every road and bridge), buildings, the roads class by class from lanes up to expressways,
// 3-D lines, images, places and names. Each holds one geometry type; rivers and each class of
// road are lines in layers of their own.
//
// The engine draws layer by layer across all blocks in sight, and the sets of one layer
// block by block: only the layer's place in the block stacks one road over another where
// they meet in different blocks (a road along a block's edge is drawn into its neighbour).
// So every block writes the drawable layers (up to Images) whether it has anything for them
// or not, and each layer has the same place in every block.
enum class BlockLayer {
    Regions,
    Rivers,
    Buildings,
    Lanes,
    Streets,
    MainStreets,
    Expressways,
    Lines3D,
    Images,
    Places,
    LineNames,
    LineNames3D
};

// The geometry type of a layer's records.
int geometryTypeOf(BlockLayer layer);
// Whether the base map draws the layer (every block then holds it).
bool isDrawable(BlockLayer layer);

// A record already added: its layer, its set's style and its place in the set.
struct RecordRef {
    BlockLayer layer;
    uint32_t style;
    size_t index;
};

class EntityBlockBuilder {
public:
    EntityBlockBuilder();

    // Adds one record to the set of (layer, style); returns where it went.
    RecordRef addRecord(BlockLayer layer, uint32_t style, std::string bytes);
    // A line label (LineNames over 2-D lines, LineNames3D over 3-D lines) naming the
    // referenced arcs.
    void addLabel(BlockLayer layer, uint32_t style, uint8_t mask, uint16_t value, const std::u16string& text,
                  const std::vector<RecordRef>& arcs);
    bool empty() const { return records_ == 0; }
    // The block, or "" when nothing was added.
    std::string build() const;

private:
    struct Label {
        uint8_t mask;
        uint16_t value;
        std::u16string text;
        std::vector<RecordRef> arcs;
    };
    struct Set {
        std::vector<std::string> records;  // labels: placeholders of the final size
        std::vector<Label> labels;         // for label sets, one per record
    };
    std::map<BlockLayer, std::map<uint32_t, Set>> layers_;  // in drawing order
    size_t records_ = 0;
};

void putU16(std::string& out, uint32_t value);
void putU32(std::string& out, uint32_t value);
// Overwrites the four bytes at at.
void setU32(std::string& out, size_t at, uint32_t value);

}  // namespace map_server
