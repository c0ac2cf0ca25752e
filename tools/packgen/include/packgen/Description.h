// The readable description of a style pack: what the pack and the style files hold, one
// entry per line. See styles/README.md for the language.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packgen/Pack.h"
#include "packgen/StyleFile.h"

namespace packgen {

// One style id over a range of levels, and the records it is drawn with (tried in the
// order text, point, line, icon, region, building).
struct StyleDecl {
    int line = 0;  // in the description, for messages
    uint16_t id = 0;
    int minLevel = 1, maxLevel = 1;
    std::optional<TextRecord> text;
    std::optional<ImageRecord> point;
    std::optional<LineRecord> lineStyle;
    std::optional<ImageRecord> icon;
    std::optional<RegionRecord> region;
    std::optional<BuildingRecord> building;
};

struct StyleFileDecl {
    std::string name;   // "mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty" or "street.sty"
    int fileIndex = 0;  // 0-3 in that order: picks the folder of its images
    uint32_t format = 102;
    int levelCount = 20;
    std::array<uint8_t, 4> background{};
    std::vector<StyleDecl> styles;
};

// An image drawn into the pack under one or more names.
struct DrawDecl {
    int line = 0;
    std::vector<std::string> names;  // pack entry names; ".jpeg" or ".jpg" makes a JPEG, else PNG
    int width = 0, height = 0;
    std::string painter;  // grid, ribbon, badge, shield, ties, fill
    std::map<std::string, std::string> attributes;
};

struct ListImageDecl {  // "imgres.cfg"
    uint32_t id = 0;
    std::string src;
};
struct ListPointDecl {  // "point.sty"
    uint32_t id = 0, image = 0;
    int width = 0, height = 0;
};
struct ListLineDecl {  // "line.sty"
    uint32_t id = 0;
    std::array<uint8_t, 3> rgb{};
    uint32_t weight = 0, endcap = 0, startArrow = 0, endArrow = 0, dashStyle = 0;
    double opacity = 1.0;
};

struct Description {
    PackHeader pack;
    std::vector<StyleFileDecl> files;
    std::vector<DrawDecl> draws;
    std::vector<ListImageDecl> listImages;
    std::vector<ListPointDecl> listPoints;
    std::vector<ListLineDecl> listLines;
};

// False with a message naming the line when the text does not describe a pack.
bool parseDescription(const std::string& text, Description& out, std::string& error);

// Colours: "#RRGGBB" or "#RRGGBBAA" packed with red in the lowest byte (alpha 255 when
// not given).
bool parseColour(const std::string& text, uint32_t& colour);

}  // namespace packgen
