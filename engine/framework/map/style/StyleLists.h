// The JSON style lists of the resource pack: "point.sty" (point styles and the size of
// their images), "line.sty" (line styles) and "imgres.cfg" (image ids and pack names).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/map/style/StyleRecords.h"

namespace _tavin_framework {

class CResPackReader;

// In every list a key missing from an item keeps the previous item's value (0 before the
// first); values that are not numbers count as missing. Not thread-safe.
class CStyleLists {
public:
    // Frees what was held, then reads the three lists. 1; 0 when one of them is missing,
    // empty, unreadable or not a JSON array (the lists read before it are kept).
    int Load(const CResPackReader& pack);
    void Free();

    // The image of the point style at position 1..count, or null.
    tagImageRes* GetPointImage(int position);
    // The line style with index id - 60, or null.
    const tagLineStyle* GetLineStyle(uint32_t id) const;

    const std::vector<tagPointStyle>& PointStyles() const { return points_; }
    const std::vector<tagLineStyle>& LineStyles() const { return lines_; }

private:
    std::vector<tagPointStyle> points_;
    std::vector<tagLineStyle> lines_;
    std::unordered_map<uint32_t, std::unique_ptr<tagImageRes>> images_;  // by id
};

}  // namespace _tavin_framework
