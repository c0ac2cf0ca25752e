// The style records the layers read: the parsed records of the binary style files (one
// struct per record kind, shared by every builder that asks the style engine), the image
// record, and the records of the pack's JSON style lists. Colours are packed 32-bit values
// with red in the lowest byte, then green, blue and alpha.
#pragma once

#include <cstdint>

#include "vi/com/gdi/VBitmap.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Record kinds of the binary style files, as GetStyle is asked for them.
enum : uint32_t {
    kStyleKindPoint = 0,     // tagImageRes: the icon of a point label
    kStyleKindLine = 1,      // LineStyle
    kStyleKindRegion = 2,    // RegionStyle
    kStyleKindBuilding = 3,  // BuildingStyle
    kStyleKindText = 4,      // TextStyle
    kStyleKindIcon = 5,      // tagImageRes (IconStyle): an icon repeated along a line
};

// What every record starts with: its kind and its key in the style file.
struct tagStyleRecord {
    explicit tagStyleRecord(uint32_t recordKind = 0) : kind(recordKind) {}
    tagStyleRecord(const tagStyleRecord&) = delete;
    tagStyleRecord& operator=(const tagStyleRecord&) = delete;
    virtual ~tagStyleRecord() = default;

    uint32_t kind;
    uint16_t key = 0;
};

// An image: named by a style record or asked for by name, decoded from the pack on demand
// (GetImage: power-of-two pixels; GetBitmap: the bitmap). Owns its pixels. Records held by
// the style engine are read-only to the layers except through GetImage and GetBitmap.
struct tagImageRes : tagStyleRecord {
    static bool IsKind(uint32_t k) { return k == kStyleKindPoint || k == kStyleKindIcon; }

    tagImageRes() : tagStyleRecord(kStyleKindPoint) {}
    explicit tagImageRes(const _tavin_vi::CVString& imageName, uint32_t recordKind = kStyleKindPoint)
        : tagStyleRecord(recordKind), name(imageName) {}
    ~tagImageRes() override { FreePixels(); }

    void FreePixels() {
        if (pixels) _tavin_vi::CVMem::Deallocate(pixels);
        pixels = nullptr;
    }
    // Kind 0: the stretch inset i (0 left x, 1 right x, 2 top y, 3 bottom y) in icon pixels.
    int8_t StretchInset(int i) const { return int8_t(uint8_t(value >> (8 * i))); }
    // Kind 5: the colour the icon is drawn in.
    uint32_t Colour() const { return value; }

    _tavin_vi::CVString name;  // pack entry name, e.g. "MapRes/bank.png"
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t texWidth = 0;   // power of two
    uint32_t texHeight = 0;  // power of two
    uint32_t bitsPerPixel = 0;
    // texWidth x texHeight pixels, rows top first, the image in the top-left corner.
    uint8_t* pixels = nullptr;
    _tavin_vi::CVBitmap bitmap;
    // Binary records: kind 0 marks a stretchable shield; value (see above); the table's
    // scale when the record was read.
    bool stretchable = false;
    uint32_t value = 0;
    float scale = 1.0f;
};
using IconStyle = tagImageRes;

// Kind 1: how a line or road is drawn.
struct LineStyle : tagStyleRecord {
    static bool IsKind(uint32_t k) { return k == kStyleKindLine; }
    LineStyle() : tagStyleRecord(kStyleKindLine) {}

    static constexpr uint8_t kCased = 0x01;       // flags: drawn over a casing
    static constexpr uint8_t kUntextured = 0x10;  // flags: body in plain colour

    uint32_t colour = 0;        // the body
    uint32_t casingColour = 0;
    uint8_t flags = 0;
    uint8_t width = 0;          // pixels at the table's scale; 1 is a thin line
    uint8_t casingWidth = 0;    // full width of a cased line, pixels at the table's scale
    uint8_t capEnd = 0;         // 0: square caps
    uint8_t capCasing = 0;      // 0: square caps on the casing
    _tavin_vi::CVString textureName;        // body texture (pack entry name), may be empty
    _tavin_vi::CVString secondTextureName;  // kept as read; nothing draws it yet
};

// Kind 2: a filled area.
struct RegionStyle : tagStyleRecord {
    static bool IsKind(uint32_t k) { return k == kStyleKindRegion; }
    RegionStyle() : tagStyleRecord(kStyleKindRegion) {}

    uint32_t colour = 0;
    // Read from records of 7 bytes or more; their meaning is not settled.
    uint8_t extraByte = 0;
    uint32_t extraValue = 0;
};

// Kind 3: an extruded building.
struct BuildingStyle : tagStyleRecord {
    static bool IsKind(uint32_t k) { return k == kStyleKindBuilding; }
    BuildingStyle() : tagStyleRecord(kStyleKindBuilding) {}

    uint16_t minHeight = 0;   // lower buildings get no roof and no outline
    float heightScale = 0;    // stored as hundredths
    uint8_t extraBytes[2] = {0, 0};  // kept as read
    uint32_t outlineColour = 0;
    uint32_t roofColour = 0;
    uint32_t wallColour = 0;
};

// Kind 4: how a label's text is drawn.
struct TextStyle : tagStyleRecord {
    static bool IsKind(uint32_t k) { return k == kStyleKindText; }
    TextStyle() : tagStyleRecord(kStyleKindText) {}

    uint32_t textColour = 0;
    uint32_t haloColour = 0;
    uint32_t backgroundColour = 0;
    // Points: the stored size times the table's scale, times 1.2 (dpi below 181) or 1.3.
    uint32_t size = 0;
    uint8_t extraBytes[3] = {0, 0, 0};  // kept as read
};

// The record as its kind's struct, or null when there is none or it is of another kind:
//   auto* line = StyleRecordAs<LineStyle>(style->GetStyle(id, level, kStyleKindLine, file));
template <class Record>
Record* StyleRecordAs(tagStyleRecord* record) {
    return record && Record::IsKind(record->kind) ? static_cast<Record*>(record) : nullptr;
}

// An entry of the pack's "point.sty": the size of the image that a point style shows.
struct tagPointStyle {
    uint32_t id = 0;
    uint32_t srcID = 0;  // the image's id in "imgres.cfg"
    uint16_t width = 0;
    uint16_t height = 0;
};

// An entry of the pack's "line.sty".
struct tagLineStyle {
    uint32_t id = 0;
    uint32_t colour = 0;  // alpha = opacity x 255, truncated
    uint32_t weight = 0;
    uint32_t endcap = 0;
    float opacity = 0;
    uint32_t startArrow = 0;
    uint32_t endArrow = 0;
    uint32_t dashstyle = 0;
};

}  // namespace _tavin_framework
