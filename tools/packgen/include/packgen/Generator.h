// Turning a description into the files the engine reads: "ResPack.rs" and the style files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packgen/Description.h"

namespace packgen {

struct GeneratedFile {
    std::string name;  // "ResPack.rs", "mapstyle.sty", ...
    std::vector<uint8_t> bytes;
};

// The pack first, then one style file per section of the description. The pack holds the
// JSON lists ("point.sty", "line.sty", "imgres.cfg") and every drawn image. In a style
// file each style is one entry at each of its levels, listing its records in the order
// text, point, line, icon, region, building; records are written once and shared by the
// levels. False with a message when an image that a style names (its folder by the style
// file, ".png") is not drawn, or an image cannot be drawn.
bool generate(const Description& description, std::vector<GeneratedFile>& files, std::string& error);

// Writes each file into dir (made when missing), replacing what is there.
bool writeFiles(const std::vector<GeneratedFile>& files, const std::string& dir, std::string& error);

}  // namespace packgen
