// Turning one record of a binary style file into its parsed struct (StyleRecords.h).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/map/style/StyleRecords.h"

namespace _tavin_framework {

// What reading a style file takes from the style table: the style file index (the folder
// of its images), the mode block to use, and the dpi and scale that sizes are kept for.
struct tagStyleFileSettings {
    int fileIndex = 0;
    int modeIndex = 0;
    int dpi = 0;
    float scale = 1.0f;
};

// Parses a record of the given kind (0-5) from its size bytes, which begin with its u16
// key. Fields that lie past the record's end read as zero; names end at their first zero
// byte or at the end of their field. Byte offsets within the record:
//   0 point, 5 icon: 2 image format (0 ".png", 1 ".gif", other none), 3-26 image name;
//     kind 0 from 28 bytes: 27 bit 0 stretchable, 28-31 the stretch insets (signed bytes);
//     kind 5: 27-30 the icon colour
//   1 line: 2-5 casing colour, 6-9 colour, 10 flags, 11 width, 12 casing width (both times
//     the scale unless the width is 1), 13 cap, 14 casing cap, 15-24 texture name, 25 its
//     format, 26-35 second texture name, 36 its format
//   2 region: 2-5 colour; from 7 bytes: 6 a byte, 7-10 a value
//   3 building: 2-3 minimum height, 4-5 height scale in hundredths, 6-7 bytes, 8-11
//     outline, 12-15 roof, 16-19 wall colour
//   4 text: 2-5 text, 6-9 halo, 10-13 background colour, 14 size (stored as
//     trunc(trunc(scale x size) x 1.2), x 1.3 from 181 dpi), 15-17 bytes
// Image names get the folder of the style file index and the format's extension.
std::unique_ptr<tagStyleRecord> ReadStyleRecord(uint32_t kind, const uint8_t* record, uint32_t size,
                                                const tagStyleFileSettings& settings);

// The folder of a style file's images: 1 "TrafficRes/", 2 "SatelliteRes/", 5
// "IndoorMapRes/", 6 "NavDayMapRes/", 7 "NavDayTrafficRes/", 8 and 11 "NavSatelliteRes/",
// 9 "NavNightMapRes/", 10 "NavNightTrafficRes/", others "MapRes/".
const char* StyleImageFolder(int fileIndex);

}  // namespace _tavin_framework
