// Writing binary style files (".sty"): per mode and zoom level, the records each object id
// is drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace packgen {

// An object id and the keys of its records, in the order they are tried.
struct StyleEntry {
    uint16_t objectId = 0;
    std::vector<uint16_t> keys;  // 1 to 256
};

struct StyleMode {
    std::array<uint8_t, 4> background{};  // red, green, blue, alpha
    std::vector<std::vector<StyleEntry>> levels;  // level 1 first
};

// The records of one kind, each padded with zeros to recordSize.
struct StyleRecordRun {
    uint8_t recordSize = 2;
    std::vector<std::vector<uint8_t>> records;
};

struct StyleFileModel {
    uint32_t headerWord = 1;   // bytes 64-67
    uint32_t format = 102;     // bytes 68-71: 102 map and satellite styles, 103 traffic
    std::vector<StyleMode> modes;
    std::vector<StyleRecordRun> kinds;  // kind 0 first
};

// Bytes 0-31 the MD5 text of bytes 64 to the end; the layout the engine's reader takes.
// Entries are grouped by their key count. Records longer than their run's size are cut.
std::vector<uint8_t> writeStyleFile(const StyleFileModel& model);

// The records of each kind, laid out as the engine reads them (colours packed with red
// lowest). Names are the image names without folder and extension, cut to their field.
struct ImageRecord {        // kinds 0 (point) and 5 (icon)
    std::string name;       // up to 23 bytes
    uint8_t format = 0;     // 0 ".png", 1 ".gif"
    bool stretchable = false;
    std::array<int8_t, 4> insets{};  // kind 0: left x, right x, top y, bottom y
    uint32_t colour = 0;             // kind 5
};
struct LineRecord {
    uint32_t colour = 0, casingColour = 0;
    uint8_t flags = 0, width = 0, casingWidth = 0, capEnd = 0, capCasing = 0;
    std::string texture;        // up to 10 bytes
    uint8_t textureFormat = 0;
    std::string secondTexture;  // up to 10 bytes
    uint8_t secondFormat = 0;
};
struct RegionRecord {
    uint32_t colour = 0;
};
struct BuildingRecord {
    uint16_t minHeight = 0;
    uint16_t heightScaleHundredths = 100;
    uint32_t outlineColour = 0, roofColour = 0, wallColour = 0;
};
struct TextRecord {
    uint32_t textColour = 0, haloColour = 0, backgroundColour = 0;
    uint8_t size = 0;
    uint8_t haloWidth = 0;  // written to byte 15, the first of the three free bytes
};

constexpr std::array<uint8_t, 6> kRecordSizes = {32, 37, 11, 20, 18, 31};

std::vector<uint8_t> encodeRecord(uint16_t key, uint32_t kind, const ImageRecord& record);
std::vector<uint8_t> encodeRecord(uint16_t key, const LineRecord& record);
std::vector<uint8_t> encodeRecord(uint16_t key, const RegionRecord& record);
std::vector<uint8_t> encodeRecord(uint16_t key, const BuildingRecord& record);
std::vector<uint8_t> encodeRecord(uint16_t key, const TextRecord& record);

}  // namespace packgen
