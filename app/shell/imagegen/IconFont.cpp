/*
 * Builds a TrueType font in memory from icons whose outlines are straight-sided polygons in font
 * units, and writes one with two private-use icons to a folder. trueTypeFont sorts the glyphs by
 * code point and encodes each into glyf with short loca offsets, gathering the bounding box and
 * the point and contour maxima on the way. It then writes the metric and naming tables and a cmap
 * mapping the i-th code point to glyph i + 1 behind an empty glyph 0. Every table goes through the
 * Bytes writer and is joined behind a directory of offsets and checksums; head's checksum
 * adjustment is patched in last, over the finished file.
 */
#include "IconFont.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>

namespace imagegen {
namespace {

// Each glyph advances one em, and writeIconFont's coordinates are in these units with y upwards.
constexpr int kUnitsPerEm = 1024;
constexpr int kAscender = 900;
constexpr int kDescender = -124;

// Big-endian bytes, as every TrueType table is written.
class Bytes {
public:
    void u8(uint8_t v) { data_.push_back(v); }
    void u16(uint32_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    // Casting through int16_t stores negative values in two's complement: -124 becomes 0xFF84.
    void i16(int v) { u16(uint16_t(int16_t(v))); }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void tag(const char (&t)[5]) {
        for (int i = 0; i < 4; ++i) u8(uint8_t(t[i]));
    }
    void append(const std::vector<uint8_t>& more) { data_.insert(data_.end(), more.begin(), more.end()); }
    void padTo(size_t multiple) {
        while (data_.size() % multiple) u8(0);
    }
    // Overwrites four bytes already written, so the position must lie at least four bytes before
    // the end.
    void putU32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data_[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

// Sums big-endian 32-bit words, wrapping modulo 2^32; a trailing partial word is zero-padded, so a
// table's padded and unpadded forms give the same sum.
uint32_t checksum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0);
        sum += word;
    }
    return sum;
}

struct Box {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

Box boxOf(const IconGlyph& glyph) {
    // The box starts inverted so the first point sets all four edges; a glyph with no outlines
    // gets the zero box instead.
    Box box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    for (const auto& outline : glyph.outlines)
        for (const FontPoint& p : outline) {
            box.xMin = std::min(box.xMin, p.x);
            box.yMin = std::min(box.yMin, p.y);
            box.xMax = std::max(box.xMax, p.x);
            box.yMax = std::max(box.yMax, p.y);
        }
    return glyph.outlines.empty() ? Box{} : box;
}

// Outer outlines run clockwise (y upwards): a positive shoelace sum is turned round.
std::vector<FontPoint> clockwise(std::vector<FontPoint> outline) {
    // Twice the signed shoelace area: with y upwards a positive total means counter-clockwise, so
    // those outlines are reversed, and overlapping outlines such as the two bars of the close
    // glyph then add under nonzero filling instead of cancelling.
    long long twiceArea = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const FontPoint& a = outline[i];
        const FontPoint& b = outline[(i + 1) % outline.size()];
        twiceArea += (long long)a.x * b.y - (long long)b.x * a.y;
    }
    if (twiceArea > 0) std::reverse(outline.begin(), outline.end());
    return outline;
}

// A simple glyph of on-curve points, every coordinate a two-byte step from the last.
std::vector<uint8_t> glyphRecord(const IconGlyph& glyph) {
    Bytes out;
    // No outlines yields no bytes, which loca records as a zero-length glyph.
    if (glyph.outlines.empty()) return {};
    const Box box = boxOf(glyph);
    out.i16(int(glyph.outlines.size()));
    out.i16(box.xMin);
    out.i16(box.yMin);
    out.i16(box.xMax);
    out.i16(box.yMax);
    std::vector<FontPoint> points;
    for (const auto& outline : glyph.outlines) {
        for (const FontPoint& p : clockwise(outline)) points.push_back(p);
        // End indices are cumulative over all outlines: outlines of 6 and 4 points end at 5 and 9.
        out.u16(uint32_t(points.size() - 1));   // last point of this outline
    }
    out.u16(0);   // no instructions
    // Flag 0x01 marks an on-curve point with no short-vector or repeat bits, so each coordinate
    // takes two bytes and edges are straight.
    for (size_t i = 0; i < points.size(); ++i) out.u8(0x01);   // on the curve
    // Coordinates are deltas from the previous point, all x then all y, each run starting from 0:
    // (120, 700) then (920, 360) store x as 120, 800 and y as 700, -340.
    FontPoint last{0, 0};
    for (const FontPoint& p : points) {
        out.i16(p.x - last.x);
        last.x = p.x;
    }
    for (const FontPoint& p : points) {
        out.i16(p.y - last.y);
        last.y = p.y;
    }
    return out.data();
}

std::vector<uint8_t> nameTable(const std::string& family) {
    // The map keeps records sorted by name ID, as the table requires.
    const std::map<int, std::string> names = {{1, family},          {2, "Regular"},       {3, "miravel:" + family},
                                              {4, family},          {5, "Version 1.000"}, {6, family}};
    Bytes records, strings;
    for (const auto& [id, text] : names) {
        records.u16(3);       // Windows
        records.u16(1);       // Unicode BMP
        records.u16(0x409);   // English
        records.u16(uint32_t(id));
        // Lengths and offsets are in bytes: each ASCII character becomes one two-byte UTF-16 unit,
        // so "Regular" takes 14.
        records.u16(uint32_t(text.size() * 2));
        records.u16(uint32_t(strings.size()));
        for (char c : text) strings.u16(uint8_t(c));   // the names are ASCII
    }
    Bytes out;
    out.u16(0);
    out.u16(uint32_t(names.size()));
    out.u16(uint32_t(6 + records.size()));
    out.append(records.data());
    out.append(strings.data());
    return out.data();
}

// Format 4, one segment per glyph (glyph i + 1 for the i-th code point) and the closing one.
std::vector<uint8_t> cmapTable(const std::vector<IconGlyph>& glyphs) {
    // One segment per glyph plus the closing 0xFFFF segment: two glyphs give 3.
    const uint32_t segments = uint32_t(glyphs.size() + 1);
    uint32_t searchRange = 2, entrySelector = 0;
    // Stops at twice the largest power of two not above the segment count: for 3 segments
    // searchRange is 4 and entrySelector 1, so the range shift is 6 - 4 = 2.
    while (searchRange * 2 <= segments * 2) {
        searchRange *= 2;
        ++entrySelector;
    }
    Bytes sub;
    sub.u16(4);
    sub.u16(uint32_t(16 + 8 * segments));
    sub.u16(0);
    sub.u16(segments * 2);
    sub.u16(searchRange);
    sub.u16(entrySelector);
    sub.u16(segments * 2 - searchRange);
    for (const IconGlyph& g : glyphs) sub.u16(uint32_t(g.codePoint));
    sub.u16(0xFFFF);
    sub.u16(0);   // reserved
    for (const IconGlyph& g : glyphs) sub.u16(uint32_t(g.codePoint));
    sub.u16(0xFFFF);
    // The delta, modulo 65536, carries each code point onto its glyph index, which needs the
    // glyphs sorted: 0xE606 at position 0 gets 0x19FB, and 0xE606 + 0x19FB wraps to 1.
    for (size_t i = 0; i < glyphs.size(); ++i) sub.u16(uint32_t(i + 1 - glyphs[i].codePoint) & 0xFFFF);
    // The closing segment's delta 1 maps 0xFFFF to glyph 0; zero range offsets make every segment
    // use its delta.
    sub.u16(1);
    for (uint32_t i = 0; i < segments; ++i) sub.u16(0);

    Bytes out;
    out.u16(0);
    out.u16(1);
    out.u16(3);
    out.u16(1);
    // The subtable starts after the 4-byte header and the single 8-byte encoding record.
    out.u32(12);
    out.append(sub.data());
    return out.data();
}

}  // namespace

std::vector<uint8_t> trueTypeFont(const std::string& family, const std::vector<IconGlyph>& unsortedGlyphs) {
    // cmapTable's deltas and OS/2's first and last characters rely on this order.
    std::vector<IconGlyph> glyphs = unsortedGlyphs;
    std::sort(glyphs.begin(), glyphs.end(), [](const IconGlyph& a, const IconGlyph& b) { return a.codePoint < b.codePoint; });
    const uint32_t glyphCount = uint32_t(glyphs.size() + 1);   // glyph 0 is the empty .notdef

    Bytes glyf, loca, hmtx;
    Box fontBox{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    size_t maxPoints = 0, maxContours = 0;
    // Short offsets store half the byte offset, so glyf is padded to four bytes to keep each even;
    // each entry after these two marks the end of a glyph, which is where the next starts.
    loca.u16(0);   // .notdef starts and ends at 0
    loca.u16(0);
    hmtx.u16(kUnitsPerEm);
    hmtx.i16(0);
    for (const IconGlyph& g : glyphs) {
        glyf.append(glyphRecord(g));
        glyf.padTo(4);
        loca.u16(uint32_t(glyf.size() / 2));
        const Box box = boxOf(g);
        fontBox = {std::min(fontBox.xMin, box.xMin), std::min(fontBox.yMin, box.yMin),
                   std::max(fontBox.xMax, box.xMax), std::max(fontBox.yMax, box.yMax)};
        hmtx.u16(kUnitsPerEm);
        // The left side bearing is the glyph's leftmost x.
        hmtx.i16(box.xMin);
        size_t points = 0;
        for (const auto& outline : g.outlines) points += outline.size();
        maxPoints = std::max(maxPoints, points);
        maxContours = std::max(maxContours, g.outlines.size());
    }
    // With no glyphs the inverted starting box would be written into head and hhea, so it falls
    // back to zeros.
    if (glyphs.empty()) fontBox = {};

    Bytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);   // revision 1.0
    // Zero while head's own checksum and the whole-font sum are taken.
    head.u32(0);            // checksum adjustment, set last
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(kUnitsPerEm);
    for (int i = 0; i < 4; ++i) head.u32(0);   // created, modified
    head.i16(fontBox.xMin);
    head.i16(fontBox.yMin);
    head.i16(fontBox.xMax);
    head.i16(fontBox.yMax);
    head.u16(0);
    head.u16(8);
    head.i16(2);
    head.i16(0);   // short offsets in loca
    head.i16(0);

    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.i16(kAscender);
    hhea.i16(kDescender);
    hhea.i16(0);
    hhea.u16(kUnitsPerEm);
    hhea.i16(fontBox.xMin);
    // Every advance is one em, so the smallest right side bearing follows from the widest xMax.
    hhea.i16(kUnitsPerEm - fontBox.xMax);
    hhea.i16(fontBox.xMax);
    hhea.i16(1);
    hhea.i16(0);
    hhea.i16(0);
    for (int i = 0; i < 4; ++i) hhea.i16(0);
    hhea.i16(0);
    hhea.u16(glyphCount);

    Bytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(glyphCount);
    maxp.u16(uint32_t(maxPoints));
    maxp.u16(uint32_t(maxContours));
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);
    for (int i = 0; i < 8; ++i) maxp.u16(0);

    Bytes os2;
    os2.u16(4);
    os2.i16(kUnitsPerEm);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0);
    for (int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0}) os2.i16(v);
    for (int i = 0; i < 10; ++i) os2.u8(0);   // panose
    os2.u32(0);
    os2.u32(1u << 28);   // private use area
    os2.u32(0);
    os2.u32(0);
    os2.tag("MRVL");
    os2.u16(0x0040);   // regular
    os2.u16(glyphs.empty() ? 0 : uint32_t(glyphs.front().codePoint));
    os2.u16(glyphs.empty() ? 0 : uint32_t(glyphs.back().codePoint));
    os2.i16(kAscender);
    os2.i16(kDescender);
    os2.i16(0);
    os2.u16(kAscender);
    os2.u16(-kDescender);
    os2.u32(1);
    os2.u32(0);
    os2.i16(500);
    os2.i16(700);
    os2.u16(0);
    os2.u16(32);
    os2.u16(0);

    Bytes post;
    // Version 3 carries no glyph names.
    post.u32(0x00030000);
    post.u32(0);
    post.i16(-100);
    post.i16(50);
    for (int i = 0; i < 5; ++i) post.u32(0);

    struct Table {
        char tag[5];
        std::vector<uint8_t> bytes;
    };
    // Tags are in ascending byte order, which puts the capital "OS/2" first.
    std::array<Table, 10> tables = {{{"OS/2", os2.data()},
                                     {"cmap", cmapTable(glyphs)},
                                     {"glyf", glyf.data()},
                                     {"head", head.data()},
                                     {"hhea", hhea.data()},
                                     {"hmtx", hmtx.data()},
                                     {"loca", loca.data()},
                                     {"maxp", maxp.data()},
                                     {"name", nameTable(family)},
                                     {"post", post.data()}}};

    Bytes font;
    font.u32(0x00010000);
    font.u16(uint32_t(tables.size()));
    font.u16(128);   // 16 x the largest power of two not above the table count (8)
    font.u16(3);
    font.u16(uint32_t(tables.size() * 16 - 128));
    // Data starts after the 12-byte header and ten 16-byte records, at 172; each offset rounds up
    // to four bytes, matching the padding written below.
    size_t offset = 12 + 16 * tables.size();
    size_t headOffset = 0;
    for (const Table& t : tables) {
        font.tag(t.tag);
        font.u32(checksum(t.bytes));
        font.u32(uint32_t(offset));
        font.u32(uint32_t(t.bytes.size()));
        if (std::string(t.tag) == "head") headOffset = offset;
        offset += (t.bytes.size() + 3) / 4 * 4;
    }
    for (const Table& t : tables) {
        font.append(t.bytes);
        font.padTo(4);
    }
    // Runs once every byte is in place, making the file's checksum come to 0xB1B0AFBA; the field
    // sits 8 bytes into head.
    font.putU32At(headOffset + 8, 0xB1B0AFBA - checksum(font.data()));
    return font.data();
}

bool writeIconFont(const std::filesystem::path& folder) {
    // Close: two crossing bars. Send: a paper dart pointing right with its fold cut in.
    const std::vector<IconGlyph> glyphs = {
        {U'\uE606', {{{120, 700}, {920, 360}, {120, 20}, {220, 310}, {600, 360}, {220, 410}}}},
        {U'\uE607', {{{177, 95}, {777, 695}, {847, 625}, {247, 25}}, {{247, 695}, {847, 95}, {777, 25}, {177, 625}}}},
    };
    const std::vector<uint8_t> bytes = trueTypeFont("icomoon", glyphs);
    std::error_code error;
    // A folder that cannot be created shows up as the stream failing to open, which the check
    // below reports.
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / "icomoon.ttf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // A failed open, write or close leaves the stream false, so this one check covers all three.
    if (!out) std::fprintf(stderr, "imagegen: cannot write %s\n", (folder / "icomoon.ttf").c_str());
    return bool(out);
}

}  // namespace imagegen
