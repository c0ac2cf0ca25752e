// A package of image tiles as it arrives from the server, read again over everything
// received so far each time more arrives.
//
// Layout (little-endian, signed 32-bit unless said): header size H; for heat maps the
// data version and the tiles' lifetime in seconds (both u32); the tile count N; N entries
// {offset from H (negative: absent), length (0: the server has no image)}; then the tiles.
#pragma once

#include <cstdint>

namespace _tavin_framework {

class CBVDDTilePackage {
public:
    static constexpr int kMaxTiles = 500;
    enum Layout { kSatellite, kHeatmap };

    explicit CBVDDTilePackage(Layout layout) : headerBytes_(layout == kHeatmap ? 16u : 8u), layout_(layout) {}

    // Forgets the package: no count, nothing complete.
    void Reset();
    // Reads the bytes received so far. Waits (false) until the header and the whole table
    // are in; then moves Handed up to Complete and Complete over the leading tiles that are
    // whole (an empty, absent or refused tile counts as whole). True when this pass
    // completed tiles: Handed() .. Complete() - 1 are new. A package announcing a negative
    // count, more tiles than requested (or 500), or a table reaching past H is ignored.
    bool Parse(const uint8_t* bytes, uint32_t size, int requested);

    bool HasCount() const { return countRead_; }
    int TileCount() const { return count_; }
    int Complete() const { return complete_; }
    int Handed() const { return handed_; }
    // The count is in and every tile is whole.
    bool IsDone() const { return countRead_ && complete_ == count_; }
    // Tile i of a parsed package: its length (<= 0: no image) and, for a positive length,
    // its bytes inside the buffer last parsed (null when the tile is absent).
    int32_t TileLength(int i) const { return lengths_[i]; }
    const uint8_t* TileBytes(const uint8_t* bytes, int i) const {
        return starts_[i] < 0 ? nullptr : bytes + starts_[i];
    }
    uint32_t Version() const { return version_; }
    uint32_t Lifetime() const { return lifetime_; }

private:
    const uint32_t headerBytes_;
    const Layout layout_;
    bool countRead_ = false;
    bool ignored_ = false;
    int count_ = 0;
    int complete_ = 0;
    int handed_ = 0;
    uint32_t version_ = 0;
    uint32_t lifetime_ = 0;
    int64_t starts_[kMaxTiles] = {};
    int32_t lengths_[kMaxTiles] = {};
};

}  // namespace _tavin_framework
