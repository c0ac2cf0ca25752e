// Writes the engine's code page 936 tables as C++ source, taken from ICU's
// "windows-936-2000" converter with the engine's own rules on top:
//  - page to UTF-16 covers leads 0x81-0xFE, trails 0x40-0xFE, without the user-defined
//    areas (leads 0xA1-0xA7 start at trail 0xA1; leads 0xAA-0xAF and 0xF8-0xFE stop at
//    0xA0), plus the codes 0xA767-0xA770; trail 0x7F (no character) gives U+003F;
//  - UTF-16 to page is the reverse of that table plus the converter's best-fit entries,
//    two-byte codes only (so U+20AC, which is the single byte 0x80, stays out), in 30
//    ranges holding 23,253 values (unmapped units inside them are 0xFFFF).
// Usage: vi_cp936gen <output.cpp>
#include <unicode/ucnv.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// A gap of unmapped units up to this long stays inside a range as 0xFFFF values;
// a longer one starts a new range.
constexpr unsigned kLongestFilledGap = 27;
// A range followed by another within this many unmapped units runs on up to it with
// 0xFFFF values, so the two touch: six such gaps (U+014E-0169, U+2270-2294,
// U+25E6-2604, U+260A-263F, U+33A2-33C3, U+E737-E765; 231 units) are covered, which
// makes the 23,253 values of the engine's table in its 30 ranges. What a unit converts
// to is the same either way.
constexpr unsigned kLongestCoveredGap = 54;

bool inPageTable(unsigned code) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return false;
    if (code >= 0xA767 && code <= 0xA770) return true;
    if (lead >= 0xA1 && lead <= 0xA7) return trail >= 0xA1;
    if ((lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8) return trail <= 0xA0;
    return true;
}

struct Range {
    unsigned first;
    std::vector<unsigned> values;
};

std::vector<unsigned> header(unsigned magic, size_t rangeCount) {
    return {magic, 0x0200, unsigned(rangeCount), 0};
}

std::vector<unsigned> serialise(unsigned magic, const std::vector<Range>& ranges) {
    std::vector<unsigned> words = header(magic, ranges.size());
    for (const Range& r : ranges) {
        words.push_back(r.first);
        words.push_back(unsigned(r.values.size()));
    }
    for (const Range& r : ranges) words.insert(words.end(), r.values.begin(), r.values.end());
    return words;
}

bool pageToUnicode(UConverter* cnv, unsigned code, unsigned& unit) {
    if ((code & 0xFF) == 0x7F) {
        unit = 0x3F;
        return true;
    }
    const char in[2] = {char(code >> 8), char(code & 0xFF)};
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    const int n = ucnv_toUChars(cnv, out, 4, in, 2, &err);
    if (U_FAILURE(err) || n != 1 || out[0] == 0xFFFD || out[0] == 0x1A) return false;
    unit = out[0];
    return true;
}

// Page codes in ascending order, one range per lead byte (the 0xA767 run on its own).
std::vector<Range> buildPageTable(UConverter* cnv, std::map<unsigned, unsigned>& codeToUnit) {
    std::vector<Range> ranges;
    for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
        if (!inPageTable(code)) continue;
        unsigned unit = 0xFFFF;
        if (pageToUnicode(cnv, code, unit)) codeToUnit[code] = unit;
        if (ranges.empty() || ranges.back().first + ranges.back().values.size() != code)
            ranges.push_back({code, {}});
        ranges.back().values.push_back(unit);
    }
    return ranges;
}

std::vector<Range> buildUnicodeTable(UConverter* cnv, const std::map<unsigned, unsigned>& codeToUnit) {
    std::map<unsigned, unsigned> unitToBytes;
    ucnv_setFallback(cnv, true);
    for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const UChar in[1] = {UChar(u)};
        char out[8];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv);
        const int n = ucnv_fromUChars(cnv, out, sizeof out, in, 1, &err);
        if (U_FAILURE(err) || n != 2) continue;
        const unsigned code = unsigned((unsigned char)out[0]) << 8 | (unsigned char)out[1];
        if (!codeToUnit.count(code)) continue;  // user-defined areas are not in the page table
        unitToBytes[u] = (code >> 8) | (code & 0xFF) << 8;  // lead byte low, trail byte high
    }
    std::vector<Range> ranges;
    for (const auto& [unit, bytes] : unitToBytes) {
        if (!ranges.empty()) {
            Range& last = ranges.back();
            const unsigned next = last.first + unsigned(last.values.size());
            if (unit - next <= kLongestFilledGap) {
                last.values.insert(last.values.end(), unit - next, 0xFFFF);
                last.values.push_back(bytes);
                continue;
            }
        }
        ranges.push_back({unit, {bytes}});
    }
    for (size_t i = 0; i + 1 < ranges.size(); ++i) {
        Range& r = ranges[i];
        const unsigned gap = ranges[i + 1].first - (r.first + unsigned(r.values.size()));
        if (gap <= kLongestCoveredGap) r.values.insert(r.values.end(), gap, 0xFFFF);
    }
    return ranges;
}

void writeArray(FILE* f, const char* name, const std::vector<unsigned>& words) {
    std::fprintf(f, "const uint16_t %s[] = {", name);
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(f, "%s0x%04X,", i % 12 ? " " : "\n    ", words[i]);
    std::fprintf(f, "\n};\nconst uint32_t %sWords = %zu;\n\n", name, words.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-936-2000", &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "cannot open converter windows-936-2000: %s\n", u_errorName(err));
        return 1;
    }
    std::map<unsigned, unsigned> codeToUnit;
    const std::vector<Range> page = buildPageTable(cnv, codeToUnit);
    const std::vector<Range> unicode = buildUnicodeTable(cnv, codeToUnit);
    ucnv_close(cnv);

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by vi_cp936gen from ICU windows-936-2000. Do not edit.\n");
    std::fprintf(f, "#include \"vi/vos/vbase/VCodePage936Tables.h\"\n\nnamespace _tavin_vi {\n\n");
    writeArray(f, "kCp936PageToUnicode", serialise(0x4D4D, page));
    writeArray(f, "kCp936UnicodeToPage", serialise(0x4D57, unicode));
    std::fprintf(f, "}  // namespace _tavin_vi\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
