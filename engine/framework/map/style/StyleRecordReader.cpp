/*
 * Decodes one record of a binary style file into the struct of its kind. ReadStyleRecord wraps the
 * bytes in CRecordBytes, whose little-endian readers return zero past the record's end, so a short
 * record yields zeros and no read leaves the buffer. It dispatches on the kind to a reader for
 * that kind and then stores the leading 16-bit key. The readers for images, lines and text also
 * take the style file settings: image names get the folder of the file index, and widths and text
 * sizes are scaled, text sizes also by dpi.
 */
#include "framework/map/style/StyleRecordReader.h"

#include <cstring>

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

// The bytes of one record; anything past its end reads as zero.
class CRecordBytes {
public:
    // Only the pointer is kept, so the bytes must stay valid while the record is read.
    CRecordBytes(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

    uint8_t U8(uint32_t at) const { return at < size_ ? bytes_[at] : 0; }
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    uint16_t U16(uint32_t at) const { return uint16_t(U8(at) | U8(at + 1) << 8); }
    uint32_t U32(uint32_t at) const {
        // Each byte is widened to uint32_t before shifting, so the top byte shifted by 24 never
        // lands in the sign bit of an int.
        return uint32_t(U8(at)) | uint32_t(U8(at + 1)) << 8 | uint32_t(U8(at + 2)) << 16 | uint32_t(U8(at + 3)) << 24;
    }
    uint32_t Size() const { return size_; }

    // The text of bytes [from, to), up to the first zero byte, with the style file's image
    // folder in front and the extension of the format byte behind; empty stays empty.
    CVString ImageName(uint32_t from, uint32_t to, uint8_t format, int fileIndex) const {
        // The zeroed 64-byte buffer holds at most 63 characters and always ends in a zero byte.
        char text[64] = {};
        uint32_t length = 0;
        // Copying stops at the field's end, the record's end, a full buffer or the first zero
        // byte.
        for (uint32_t at = from; at < to && at < size_ && length + 1 < sizeof text && bytes_[at]; ++at)
            text[length++] = char(bytes_[at]);
        if (length == 0) return CVString();
        CVString name(StyleImageFolder(fileIndex));
        name += CVString(text);
        // Format bytes other than 0 and 1 add no extension.
        if (format == 0) name += ".png";
        if (format == 1) name += ".gif";
        return name;
    }

private:
    const uint8_t* bytes_;
    uint32_t size_;
};

// A stored pixel size times the scale, truncated into a byte.
uint8_t ScaledWidth(uint8_t stored, float scale) {
    const float scaled = float(stored) * scale;
    // Written as !(scaled > 0) so that zero, negative results and NaN all give 0.
    if (!(scaled > 0)) return 0;
    // 6 at scale 1.5 gives 9; 200 at scale 2 gives 400, held at 255.
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

uint32_t TextSize(uint8_t stored, const tagStyleFileSettings& settings) {
    const float scaled = float(stored) * settings.scale;
    if (!(scaled > 0)) return 0;
    // The scaled size is capped at 65535 and truncated before the dpi factor: 12 at scale 1.5
    // gives 18.
    const float points = float(uint32_t(scaled < 65535.0f ? scaled : 65535.0f));
    // 18 at dpi 160 gives 21.6, truncated to 21; at dpi 240 it gives 23.4, so 23.
    return uint32_t(points * (settings.dpi < 181 ? 1.2f : 1.3f));
}

std::unique_ptr<tagStyleRecord> ReadImage(uint32_t kind, const CRecordBytes& r, const tagStyleFileSettings& s) {
    // The name comes from bytes 3 to 26, and byte 2 selects its extension.
    auto image = std::make_unique<tagImageRes>(r.ImageName(3, 27, r.U8(2), s.fileIndex), kind);
    if (kind == kStyleKindIcon) {
        // For icons the value is read whatever the size; missing bytes read as zero.
        image->value = r.U32(27);
    } else if (r.Size() >= 28) {
        image->stretchable = (r.U8(27) & 1) != 0;
        image->value = r.U32(28);
    }
    image->scale = s.scale;
    return image;
}

std::unique_ptr<tagStyleRecord> ReadLine(const CRecordBytes& r, const tagStyleFileSettings& s) {
    auto line = std::make_unique<LineStyle>();
    line->casingColour = r.U32(2);
    line->colour = r.U32(6);
    line->flags = r.U8(10);
    line->width = r.U8(11);
    line->casingWidth = r.U8(12);
    // A width of 1 marks a thin line, so neither it nor the casing width is scaled.
    if (line->width != 1) {
        line->width = ScaledWidth(line->width, s.scale);
        line->casingWidth = ScaledWidth(line->casingWidth, s.scale);
    }
    line->capEnd = r.U8(13);
    line->capCasing = r.U8(14);
    line->textureName = r.ImageName(15, 25, r.U8(25), s.fileIndex);
    line->secondTextureName = r.ImageName(26, 36, r.U8(36), s.fileIndex);
    return line;
}

std::unique_ptr<tagStyleRecord> ReadRegion(const CRecordBytes& r) {
    auto region = std::make_unique<RegionStyle>();
    region->colour = r.U32(2);
    // Shorter region records keep both extras at zero.
    if (r.Size() >= 7) {
        region->extraByte = r.U8(6);
        region->extraValue = r.U32(7);
    }
    return region;
}

std::unique_ptr<tagStyleRecord> ReadBuilding(const CRecordBytes& r) {
    auto building = std::make_unique<BuildingStyle>();
    building->minHeight = r.U16(2);
    // The stored value is in hundredths: 150 gives 1.5.
    building->heightScale = float(r.U16(4)) / 100.0f;
    building->extraBytes[0] = r.U8(6);
    building->extraBytes[1] = r.U8(7);
    building->outlineColour = r.U32(8);
    building->roofColour = r.U32(12);
    building->wallColour = r.U32(16);
    return building;
}

std::unique_ptr<tagStyleRecord> ReadText(const CRecordBytes& r, const tagStyleFileSettings& s) {
    auto text = std::make_unique<TextStyle>();
    text->textColour = r.U32(2);
    text->haloColour = r.U32(6);
    text->backgroundColour = r.U32(10);
    text->size = TextSize(r.U8(14), s);
    for (uint32_t i = 0; i < 3; ++i) text->extraBytes[i] = r.U8(15 + i);
    return text;
}

}  // namespace

const char* StyleImageFolder(int fileIndex) {
    // File indexes 8 and 11 share a folder; 0, 3, 4 and any unlisted index fall to "MapRes/".
    switch (fileIndex) {
        case 1: return "TrafficRes/";
        case 2: return "SatelliteRes/";
        case 5: return "IndoorMapRes/";
        case 6: return "NavDayMapRes/";
        case 7: return "NavDayTrafficRes/";
        case 8:
        case 11: return "NavSatelliteRes/";
        case 9: return "NavNightMapRes/";
        case 10: return "NavNightTrafficRes/";
        default: return "MapRes/";
    }
}

std::unique_ptr<tagStyleRecord> ReadStyleRecord(uint32_t kind, const uint8_t* bytes, uint32_t size,
                                                const tagStyleFileSettings& settings) {
    const CRecordBytes r(bytes, size);
    std::unique_ptr<tagStyleRecord> record;
    switch (kind) {
        case kStyleKindPoint:
        case kStyleKindIcon: record = ReadImage(kind, r, settings); break;
        case kStyleKindLine: record = ReadLine(r, settings); break;
        case kStyleKindRegion: record = ReadRegion(r); break;
        case kStyleKindBuilding: record = ReadBuilding(r); break;
        case kStyleKindText: record = ReadText(r, settings); break;
        // An unknown kind returns null before the key is read, so no record is built.
        default: return nullptr;
    }
    // The key from the first two bytes is set here for every kind.
    record->key = r.U16(0);
    return record;
}

}  // namespace _tavin_framework
