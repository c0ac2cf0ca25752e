// The application's icon font: a few glyphs at private-use code points, drawn here as straight
// outlines and written as a small TrueType file that fontconfig and Pango load like any font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagegen {

// A point of an outline in font units (1,024 to the em, y upwards, baseline at 0).
struct FontPoint {
    int x, y;
};

// One glyph: closed outlines of straight edges; overlapping outlines fill as one shape.
struct IconGlyph {
    char32_t codePoint;
    std::vector<std::vector<FontPoint>> outlines;
};

// The whole font file for `family`. Every glyph advances one em.
std::vector<uint8_t> trueTypeFont(const std::string& family, const std::vector<IconGlyph>& glyphs);

// Writes the application's icon font ("icomoon": send U+E606, close U+E607) into `folder`.
bool writeIconFont(const std::filesystem::path& folder);

}  // namespace imagegen
