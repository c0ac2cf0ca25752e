/*
 * Parses the line-based description into a Description. parseDescription feeds each line's words
 * to Parser::line, which dispatches on the first word. A "[name]" header opens a StyleFileDecl,
 * and every later style statement goes into the most recent one. name=value attributes are read
 * through an AttributeReader, which consumes only the keys its statement allows, keeps the first
 * error, and fails on leftover keys in done(). The first failing line stops parsing, and its
 * message is prefixed with the line number.
 */
#include "packgen/Description.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

namespace packgen {

namespace {

// A file's position in this array becomes its fileIndex.
const char* const kStyleFileNames[] = {"mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty", "street.sty"};

// One line's words; a word starting with "#" begins a comment.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        // Only a word that begins with '#' starts a comment. "text=#ff0000" stays an attribute,
        // but a bare "#ff0000" word would end the line.
        if (word[0] == '#') break;
        out.push_back(word);
    }
    return out;
}

// The whole text must be consumed, so "12x" fails. An overflowing value saturates in strtoll and
// then fails the high bound.
bool parseNumber(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

// Succeeds only when strtod consumes the whole text.
bool parseDecimal(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// "A-B" or "A".
bool parseRange(const std::string& text, int& low, int& high) {
    // B is parsed with A as its lower bound, so "3-5" gives 3..5, "7" gives 7..7, and "5-3" fails.
    // A leading dash leaves A empty, which also fails.
    const size_t dash = text.find('-');
    long long a = 0, b = 0;
    if (!parseNumber(text.substr(0, dash), 1, 255, a)) return false;
    b = a;
    if (dash != std::string::npos && !parseNumber(text.substr(dash + 1), a, 255, b)) return false;
    low = int(a);
    high = int(b);
    return true;
}

// "WxH".
bool parseSize(const std::string& text, int& width, int& height) {
    // Both sides must lie in 1-4096, so "256x128" passes and "0x5" fails. On failure width and
    // height are left untouched.
    const size_t x = text.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(text.substr(0, x), 1, 4096, w) ||
        !parseNumber(text.substr(x + 1), 1, 4096, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// "name=value" words after the first skip ones; bare words are flags with an empty value.
using Attributes = std::map<std::string, std::string>;
// A repeated key keeps its last value. A bare word such as "round-caps" maps to an empty value.
Attributes attributes(const std::vector<std::string>& w, size_t first) {
    Attributes out;
    for (size_t i = first; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        out[w[i].substr(0, eq)] = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    }
    return out;
}

// Reads the attributes a statement allows; anything left over is an error.
class AttributeReader {
public:
    // Each reader method consumes its key if it is present and leaves the output's default in
    // place if it is absent. Errors go to the caller's string, and only the first is kept.
    AttributeReader(Attributes attributes, std::string& error) : attributes_(std::move(attributes)), error_(error) {}

    bool colour(const char* key, uint32_t& out) {
        return take(key, [&](const std::string& v) { return parseColour(v, out); }, "a colour");
    }
    template <class T>
    bool number(const char* key, long long low, long long high, T& out) {
        return take(key, [&](const std::string& v) {
            long long n = 0;
            if (!parseNumber(v, low, high, n)) return false;
            out = T(n);
            return true;
        }, "a number in range");
    }
    bool decimal(const char* key, double& out) {
        return take(key, [&](const std::string& v) { return parseDecimal(v, out); }, "a number");
    }
    // out is assigned before the check, so it holds the rejected text when the name is empty or
    // longer than longest.
    bool name(const char* key, size_t longest, std::string& out) {
        return take(key, [&](const std::string& v) {
            out = v;
            return !v.empty() && v.size() <= longest;
        }, "a name that fits its field");
    }
    // Presence alone counts; any value the key has is ignored. The key is removed, so done() does
    // not reject it.
    bool flag(const char* key) {
        const auto it = attributes_.find(key);
        if (it == attributes_.end()) return false;
        attributes_.erase(it);
        return true;
    }
    // Unlike the other methods, this does not consume the key.
    bool has(const char* key) const { return attributes_.count(key) != 0; }
    void fail(const std::string& message) {
        if (error_.empty()) error_ = message;
    }
    bool insets(const char* key, std::array<int8_t, 4>& out) {
        return take(key, [&](const std::string& v) {
            std::istringstream in(v);
            for (int8_t& inset : out) {
                std::string part;
                long long n = 0;
                if (!std::getline(in, part, ',') || !parseNumber(part, -128, 127, n)) return false;
                inset = int8_t(n);
            }
            return true;
        }, "four numbers l,r,t,b");
    }
    // True when nothing is left (else the error names the first unknown key).
    bool done() {
        if (!error_.empty()) return false;
        if (attributes_.empty()) return true;
        error_ = "unknown attribute \"" + attributes_.begin()->first + "\"";
        return false;
    }

private:
    // An absent key is not an error. A failed key is still erased, so done() does not also call it
    // unknown. The result is false once any error has been recorded, even an earlier one.
    bool take(const char* key, const std::function<bool(const std::string&)>& parse, const char* what) {
        const auto it = attributes_.find(key);
        if (it == attributes_.end()) return true;
        if (!parse(it->second) && error_.empty()) error_ = std::string(key) + " must be " + what;
        attributes_.erase(it);
        return error_.empty();
    }

    Attributes attributes_;
    std::string& error_;
};

void readText(AttributeReader& a, StyleDecl& style) {
    TextRecord text;
    // Opaque black by default: with red in the lowest byte, only the alpha byte is 0xFF.
    text.textColour = 0xFF000000;
    a.colour("text", text.textColour);
    a.colour("halo", text.haloColour);
    a.colour("background", text.backgroundColour);
    a.number("size", 1, 255, text.size);
    a.number("halo-width", 0, 255, text.haloWidth);
    style.text = text;
}

void readPoint(AttributeReader& a, StyleDecl& style) {
    ImageRecord point;
    // The error is recorded but reading goes on, so the message stays this first one.
    if (!a.has("icon")) a.fail("needs icon=NAME");
    a.name("icon", 23, point.name);
    // stretchable is decided before insets consumes the key. A bare "stretch" has an empty value
    // and so fails as not being four numbers.
    point.stretchable = a.has("stretch");
    a.insets("stretch", point.insets);
    style.point = point;
}

void readLine(AttributeReader& a, StyleDecl& style) {
    LineRecord line;
    a.colour("colour", line.colour);
    a.number("width", 1, 255, line.width);
    if (a.has("casing")) {
        line.flags |= 0x01;
        a.colour("casing", line.casingColour);
        a.number("casing-width", 1, 255, line.casingWidth);
    }
    // Flag 0x10 marks a line without a texture; 0x01 above marks one with a casing.
    if (!a.has("texture")) line.flags |= 0x10;
    a.name("texture", 10, line.texture);
    line.capEnd = a.flag("round-caps") ? 1 : 0;
    line.capCasing = line.capEnd;
    style.lineStyle = line;
    if (a.has("icon")) {
        ImageRecord icon;
        a.name("icon", 23, icon.name);
        // The icon colour defaults to opaque white unless icon-colour is given.
        icon.colour = 0xFFFFFFFF;
        a.colour("icon-colour", icon.colour);
        style.icon = icon;
    }
}

void readRegion(AttributeReader& a, StyleDecl& style) {
    RegionRecord region;
    a.colour("colour", region.colour);
    style.region = region;
}

void readBuilding(AttributeReader& a, StyleDecl& style) {
    BuildingRecord building;
    a.colour("wall", building.wallColour);
    a.colour("roof", building.roofColour);
    a.colour("outline", building.outlineColour);
    a.number("min-height", 0, 65535, building.minHeight);
    double scale = 1.0;
    a.decimal("height-scale", scale);
    // The bound keeps scale*100+0.5 inside uint16_t: 655.35 gives 65535 and 1.25 gives 125. On
    // failure no building record is stored.
    if (scale < 0 || scale > 655.35) return a.fail("height-scale must lie in 0-655.35");
    building.heightScaleHundredths = uint16_t(scale * 100 + 0.5);
    style.building = building;
}

class Parser {
public:
    explicit Parser(Description& out) : out_(out) {}

    bool line(const std::vector<std::string>& w, std::string& error) {
        const std::string& head = w[0];
        // "label" and "place" get a text record, and "place" and "icon" a point record, so "place"
        // carries both.
        if (head[0] == '[') return section(w, error);
        if (head == "pack") return pack(w, error);
        if (head == "draw") return draw(w, error);
        if (head == "list-image") return listImage(w, error);
        if (head == "list-point") return listPoint(w, error);
        if (head == "list-line") return listLine(w, error);
        static const std::set<std::string> kStyles = {"line", "region", "building", "label", "place", "icon"};
        if (kStyles.count(head)) return style(w, error);
        error = "unknown statement \"" + head + "\"";
        return false;
    }

    int lineNumber = 0;

private:
    bool pack(const std::vector<std::string>& w, std::string& error) {
        AttributeReader a(attributes(w, 1), error);
        a.number("version", 0, 0xFFFFFFFF, out_.pack.version);
        a.number("family", 0, 0xFFFFFFFF, out_.pack.family);
        a.number("update", 0, 0xFFFFFFFF, out_.pack.updateKind);
        return a.done();
    }

    // w is taken by value so the brackets can be stripped from a copy. A lone trailing "]" word is
    // dropped once it is empty, so "[mapstyle.sty format=103 ]" parses too.
    bool section(std::vector<std::string> w, std::string& error) {
        w[0].erase(0, 1);
        if (w.back().empty() || w.back().back() != ']') {
            error = "a section header ends with \"]\"";
            return false;
        }
        w.back().pop_back();
        if (w.back().empty()) w.pop_back();
        StyleFileDecl file;
        file.name = w[0];
        file.fileIndex = -1;
        for (int i = 0; i < 4; ++i)
            if (file.name == kStyleFileNames[i]) file.fileIndex = i;
        // A second section with a name already seen resets the index to -1 and is rejected.
        for (const StyleFileDecl& other : out_.files)
            if (other.name == file.name) file.fileIndex = -1;
        if (file.fileIndex < 0) {
            error = "\"" + file.name + "\" is not a style file name, or is given twice";
            return false;
        }
        AttributeReader a(attributes(w, 1), error);
        a.number("format", 0, 0xFFFFFFFF, file.format);
        a.number("levels", 1, 255, file.levelCount);
        uint32_t background = 0;
        a.colour("background", background);
        // Splits the packed colour, red first; without a background attribute all four bytes stay
        // 0.
        for (int i = 0; i < 4; ++i) file.background[size_t(i)] = uint8_t(background >> (8 * i));
        if (!a.done()) return false;
        out_.files.push_back(file);
        return true;
    }

    bool style(const std::vector<std::string>& w, std::string& error) {
        if (out_.files.empty()) {
            error = "a style comes after a [style file] header";
            return false;
        }
        StyleFileDecl& file = out_.files.back();
        StyleDecl style;
        style.line = lineNumber;
        long long id = 0;
        // The line must read KIND ID levels=A-B, and B may not exceed the section's level count.
        if (w.size() < 3 || !parseNumber(w[1], 0, 65535, id) || w[2].rfind("levels=", 0) != 0 ||
            !parseRange(w[2].substr(7), style.minLevel, style.maxLevel) || style.maxLevel > file.levelCount) {
            error = "expected \"" + w[0] + " ID levels=A-B ...\" with levels inside the file's";
            return false;
        }
        style.id = uint16_t(id);
        // Ranges of the same id may not share a level: 3-5 and 5-8 clash at level 5, but 3-4 and
        // 5-8 may coexist.
        for (const StyleDecl& other : file.styles)
            if (other.id == style.id && other.minLevel <= style.maxLevel && style.minLevel <= other.maxLevel) {
                error = "style " + w[1] + " already has levels here (line " + std::to_string(other.line) + ")";
                return false;
            }
        AttributeReader a(attributes(w, 3), error);
        const std::string& kind = w[0];
        if (kind == "label" || kind == "place") readText(a, style);
        if (kind == "place" || kind == "icon") readPoint(a, style);
        if (kind == "line") readLine(a, style);
        if (kind == "region") readRegion(a, style);
        if (kind == "building") readBuilding(a, style);
        if (!a.done()) return false;
        file.styles.push_back(style);
        return true;
    }

    bool draw(const std::vector<std::string>& w, std::string& error) {
        DrawDecl draw;
        draw.line = lineNumber;
        size_t i = 1;
        while (i < w.size() && !parseSize(w[i], draw.width, draw.height)) draw.names.push_back(w[i++]);
        if (draw.names.empty() || i + 1 >= w.size()) {
            error = "expected \"draw NAME... WxH PAINTER ...\"";
            return false;
        }
        draw.painter = w[i + 1];
        draw.attributes = attributes(w, i + 2);
        out_.draws.push_back(draw);
        return true;
    }

    bool listImage(const std::vector<std::string>& w, std::string& error) {
        long long id = 0;
        // Exactly three words; the source is taken as it stands.
        if (w.size() != 3 || !parseNumber(w[1], 0, 0x7FFFFFFF, id)) {
            error = "expected \"list-image ID SRC\"";
            return false;
        }
        out_.listImages.push_back({uint32_t(id), w[2]});
        return true;
    }

    bool listPoint(const std::vector<std::string>& w, std::string& error) {
        ListPointDecl point;
        long long id = 0;
        if (w.size() < 2 || !parseNumber(w[1], 0, 0x7FFFFFFF, id)) {
            error = "expected \"list-point ID image=N size=WxH\"";
            return false;
        }
        point.id = uint32_t(id);
        Attributes rest = attributes(w, 2);
        // AttributeReader has no size reader, so size is parsed here and removed before done()
        // checks for leftovers.
        if (rest.count("size") && !parseSize(rest["size"], point.width, point.height)) {
            error = "size must be WxH";
            return false;
        }
        rest.erase("size");
        AttributeReader a(rest, error);
        a.number("image", 0, 0x7FFFFFFF, point.image);
        if (!a.done()) return false;
        out_.listPoints.push_back(point);
        return true;
    }

    bool listLine(const std::vector<std::string>& w, std::string& error) {
        ListLineDecl line;
        long long id = 0;
        if (w.size() < 2 || !parseNumber(w[1], 0, 0x7FFFFFFF, id)) {
            error = "expected \"list-line ID ...\"";
            return false;
        }
        line.id = uint32_t(id);
        AttributeReader a(attributes(w, 2), error);
        uint32_t colour = 0;
        a.colour("colour", colour);
        // Only red, green and blue are kept; the colour's alpha is dropped, and transparency is
        // given by opacity instead.
        for (int i = 0; i < 3; ++i) line.rgb[size_t(i)] = uint8_t(colour >> (8 * i));
        a.decimal("opacity", line.opacity);
        a.number("weight", 0, 0x7FFFFFFF, line.weight);
        a.number("endcap", 0, 0x7FFFFFFF, line.endcap);
        a.number("start-arrow", 0, 0x7FFFFFFF, line.startArrow);
        a.number("end-arrow", 0, 0x7FFFFFFF, line.endArrow);
        a.number("dash", 0, 0x7FFFFFFF, line.dashStyle);
        if (!a.done()) return false;
        out_.listLines.push_back(line);
        return true;
    }

    Description& out_;
};

}  // namespace

// Each two-character pair must be consumed whole by strtoul and must begin with a hex digit, which
// rejects a sign or a space. "#FF8000" yields bytes FF, 80, 00 and an alpha of 255, packed as
// 0xFF0080FF.
bool parseColour(const std::string& text, uint32_t& colour) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    uint32_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i + 1, 2);
        bytes[i / 2] = uint32_t(std::strtoul(pair.c_str(), &end, 16));
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    }
    colour = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    return true;
}

bool parseDescription(const std::string& text, Description& out, std::string& error) {
    // out is reset, so a failed parse leaves only the statements read before the failing line.
    out = Description();
    Parser parser(out);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank and comment-only lines still count, so line numbers in messages match the text.
        ++parser.lineNumber;
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        error.clear();
        if (!parser.line(w, error)) {
            error = "line " + std::to_string(parser.lineNumber) + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace packgen
