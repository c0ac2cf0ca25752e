/*
 * Builds the identifier's string keys and implements its copying, resetting and comparing. General
 * keys are printed with printf-style formats into a fixed byte buffer. The index keys of units and
 * data blocks are written digit by digit into a UTF-16 buffer, because they are made on every
 * store look-up. Each key formatter caps or casts its numbers to int before printing, so values
 * above INT_MAX print with a minus sign.
 */
#include "framework/data/id/BVDBID.h"

#include <cstdarg>
#include <cstdio>

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// Every key is ASCII printed through an 8-bit area, so code page 0 keeps it as it is.
int FormatKey(CVString& out, const char* format, ...) {
    // The keys printed here have at most five ints and four separators, at most 59 characters, so
    // 96 bytes always hold them; vsnprintf would cut longer output and still terminate it.
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out = text;
    return 1;
}

// Caps level at limit: level 22 with limit 20 gives 20. Negative levels pass through unchanged.
int Limited(int8_t level, int limit) { return level < limit ? level : limit; }

// value as "%*d" prints it with its blanks turned into '0', from at on; the end.
unsigned short* PutZeroPadded(unsigned short* at, int value, int width) {
    char digits[12];
    int n = 0;
    // The magnitude is negated in unsigned arithmetic, so INT_MIN does not overflow.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // The do-while writes at least one digit, so 0 prints as "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign is stored last so that it prints first. The padding counts the sign, so value -5 at
    // width 4 gives "00-5", as "%4d" would give "  -5".
    if (value < 0) digits[n++] = '-';
    // A number already wider than width gets no padding and is never cut.
    for (int pad = width - n; pad > 0; --pad) *at++ = '0';
    while (n > 0) *at++ = static_cast<unsigned short>(digits[--n]);
    return at;
}

// "%1d%2d%4d%2d%2d%2d" with blanks turned into '0'. Made for every store look-up of a block, so
// written digit by digit rather than through a format.
int FormatIndexKey(CVString& out, int level, const uint32_t index[4]) {
    // Six fields of at most 11 units each (sign and ten digits) plus the terminator.
    unsigned short text[6 * 11 + 1];
    // Level 15 with index {12, 3, 4, 5} gives "1" "15" "0012" "03" "04" "05", that is
    // "1150012030405".
    unsigned short* at = PutZeroPadded(text, 1, 1);
    at = PutZeroPadded(at, level, 2);
    at = PutZeroPadded(at, int(index[0]), 4);
    for (int i = 1; i < 4; ++i) at = PutZeroPadded(at, int(index[i]), 2);
    *at = 0;
    out = text;
    return 1;
}

}  // namespace

// Copies field by field after the self-check. The copy constructor runs this over
// default-initialised members.
CBVDBID& CBVDBID::operator=(const CBVDBID& other) {
    if (this == &other) return *this;
    version = other.version;
    auxA = other.auxA;
    auxB = other.auxB;
    reserved = other.reserved;
    dataType = other.dataType;
    indexKind = other.indexKind;
    dataLevel = other.dataLevel;
    baseLevel = other.baseLevel;
    coordLevel = other.coordLevel;
    level = other.level;
    flag = other.flag;
    spare = other.spare;
    for (int i = 0; i < 4; ++i) index[i] = other.index[i];
    tileX = other.tileX;
    tileY = other.tileY;
    name1 = other.name1;
    bound = other.bound;
    name2 = other.name2;
    counter = other.counter;
    name3 = other.name3;
    name4 = other.name4;
    return *this;
}

// Puts dataLevel at -1 and flag at 255, as the member initialisers do. The destructor calls this.
int CBVDBID::Init() {
    version = auxA = auxB = reserved = dataType = 0;
    indexKind = 0;
    dataLevel = -1;
    baseLevel = coordLevel = level = 0;
    flag = 255;
    spare = 0;
    for (uint32_t& i : index) i = 0;
    tileX = tileY = 0;
    bound.SetRectEmpty();
    counter = 0;
    name3.Empty();
    name4.Empty();
    return 1;
}

bool CBVDBID::operator==(const CBVDBID& o) const {
    if (this == &o) return true;
    return bound == o.bound && spare == o.spare && dataLevel == o.dataLevel && baseLevel == o.baseLevel &&
           coordLevel == o.coordLevel && level == o.level && dataType == o.dataType && indexKind == o.indexKind &&
           version == o.version && auxA == o.auxA && auxB == o.auxB && reserved == o.reserved &&
           index[0] == o.index[0] && index[1] == o.index[1] && index[2] == o.index[2] && index[3] == o.index[3] &&
           tileX == o.tileX && tileY == o.tileY && name1 == o.name1 && name2 == o.name2 && name3 == o.name3 &&
           name4 == o.name4;
}

bool CBVDBID::IsSameIndexPath(const CBVDBID* o) const {
    if (!o) return false;
    if (o == this) return true;
    return version == o->version && level == o->level && index[0] == o->index[0] && index[1] == o->index[1] &&
           index[2] == o->index[2] && index[3] == o->index[3];
}

bool CBVDBID::IsSameTile(const CBVDBID* o) const {
    if (!o) return false;
    if (o == this) return true;
    return version == o->version && level == o->level && tileX == o->tileX && tileY == o->tileY;
}

// Units above level 20 get the same key as level 20 with the same index.
int CBVDBID::GetUnitKey(CVString& out) const { return FormatIndexKey(out, Limited(level, 20), index); }

// dataLevel is not capped. Its initial -1 already fills width 2, so it prints as "-1".
int CBVDBID::GetDataKey(CVString& out) const { return FormatIndexKey(out, dataLevel, index); }

int CBVDBID::GetVersionKey(CVString& out) const { return FormatKey(out, "%d", int(version)); }

int CBVDBID::GetTrafficTileKey(CVString& out) const {
    return FormatKey(out, "%d_%d_%d,%d,%d", int(tileX), int(tileY), int(baseLevel), int(auxB), int(auxA));
}

int CBVDBID::GetTrafficLevelKey(CVString& out) const {
    return FormatKey(out, "%d_%d_%d", int(baseLevel), int(tileX), int(tileY));
}

int CBVDBID::GetTileKey(CVString& out) const { return FormatKey(out, "%d_%d", int(tileX), int(tileY)); }

int CBVDBID::GetSatelliteKey(CVString& out) const {
    return FormatKey(out, "%d_%d_%d", int(level), int(tileX), int(tileY));
}

// Heat-map levels above 17 share the key of level 17.
int CBVDBID::GetHeatmapKey(CVString& out, int heatmapType) const {
    return FormatKey(out, "%d_%d_%d_%d", int(tileX), int(tileY), Limited(level, 17), heatmapType);
}

}  // namespace _tavin_framework
