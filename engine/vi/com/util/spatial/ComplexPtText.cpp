// Text form of CComplexPt: coordinates as 6-bit digits (the Base64 alphabet, least
// significant digit first); later points of a part as short differences.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {

namespace {

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kTypeChars[] = "=.-*";
constexpr int kPointCodeLength = 13;  // '=' and six digits each of x and y
constexpr int kDiffCodeLength = 8;    // four digits each of dx and dy
constexpr int64_t kDiffLimit = 0x800000;

int DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Digits of a coordinate's 32-bit pattern: five of 6 bits, the sixth holds bits 30-31.
char* PutCoordinate(char* w, int value) {
    const uint32_t bits = uint32_t(value);
    for (int k = 0; k < 6; ++k) *w++ = kDigits[(bits >> (6 * k)) & 63];
    return w;
}

char* PutPointCode(char* w, _VPoint pt) {
    *w++ = '=';
    w = PutCoordinate(w, pt.x);
    return PutCoordinate(w, pt.y);
}

// A difference below 0x800000 in size: itself, or 0x800000 + |d| when negative.
char* PutDifference(char* w, int64_t d) {
    const uint32_t v = uint32_t(d >= 0 ? d : kDiffLimit - d);
    for (int k = 0; k < 4; ++k) *w++ = kDigits[(v >> (6 * k)) & 63];
    return w;
}

// Sum of count digits shifted by 6 per place in 32-bit arithmetic; -1 - k for a bad
// digit k.
int64_t ReadDigits(const char* p, int count) {
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
        const int digit = DigitValue(p[k]);
        if (digit < 0) return -1 - k;
        value += uint32_t(digit) << (6 * k);
    }
    return value;
}

// Twelve coordinate digits (after the marker); false on a bad digit.
bool ReadPoint(const char* p, _VPoint& pt) {
    const int64_t x = ReadDigits(p, 6);
    const int64_t y = ReadDigits(p + 6, 6);
    if (x < 0 || y < 0) return false;
    pt = {int(uint32_t(x)), int(uint32_t(y))};
    return true;
}

bool ReadDifference(const char* p, int& d) {
    const int64_t v = ReadDigits(p, 4);
    if (v < 0) return false;
    d = int(v > kDiffLimit ? kDiffLimit - v : v);
    return true;
}

}  // namespace

// The parser and writer of the text form, kept apart from the geometry's own bookkeeping.
class ComplexPtText {
public:
    static int Parse(CComplexPt& geometry, const char* text);
    static int Write(const CComplexPt& geometry, CVString& out);

private:
    static int ParseBody(CComplexPt& geometry, const char* body);
};

int ComplexPtText::Parse(CComplexPt& geometry, const char* text) {
    geometry.Clean();
    if (!text) return 0;
    const char* bars[3] = {};
    int barCount = 0;
    for (const char* p = text; *p; ++p)
        if (*p == '|' && barCount++ < 3) bars[barCount - 1] = p;

    if (barCount == 0) {
        _VPoint pt;
        if (std::strlen(text) < 14 || !ReadPoint(text + 2, pt)) return 0;
        CComplexPt::Part part;
        if (part.Add(pt) < 0 || !geometry.AddPart(&part)) return 0;
        geometry.type_ = ComplexPt_Point;
        return 1;
    }
    if (barCount != 2) return 0;
    // Both bound fields must be whole, or the digits below would run into the next field.
    if (bars[0] - text != 15 || bars[1] - bars[0] != 16) return 0;
    if (!ReadPoint(text + 2, geometry.lowerLeft_) || !ReadPoint(bars[0] + 3, geometry.upperRight_)) return 0;
    const char* body = bars[1] + 1;
    const char* typeChar = *body ? std::strchr(kTypeChars + 1, *body) : nullptr;
    geometry.type_ = typeChar ? int(typeChar - kTypeChars) : ComplexPt_Empty;
    return ParseBody(geometry, body);
}

int ComplexPtText::ParseBody(CComplexPt& geometry, const char* body) {
    const size_t length = std::strlen(body);
    // A body without any point code holds no part: not a geometry.
    if (length < 2) return 0;
    if (geometry.type_ < ComplexPt_Point || body[0] != kTypeChars[geometry.type_]) return 0;
    CComplexPt::Part collected;
    _VPoint current = {0, 0};
    size_t i = 1;
    while (i < length) {
        const size_t left = length - i;
        if (body[i] == ';') {
            if (!geometry.AddPart(&collected)) return 0;
            collected.RemoveAll();
            ++i;
            continue;
        }
        if (body[i] == '=') {
            if (left < size_t(kPointCodeLength) || !ReadPoint(body + i + 1, current)) return 0;
            i += kPointCodeLength;
        } else {
            int dx, dy;
            if (left < size_t(kDiffCodeLength) || !ReadDifference(body + i, dx) || !ReadDifference(body + i + 4, dy))
                return 0;
            current.x = int(uint32_t(current.x) + uint32_t(dx));
            current.y = int(uint32_t(current.y) + uint32_t(dy));
            i += kDiffCodeLength;
        }
        if (collected.Add(current) < 0) return 0;
    }
    return 1;
}

int ComplexPtText::Write(const CComplexPt& geometry, CVString& out) {
    const int type = geometry.type_;
    if (type == ComplexPt_Point) {
        if (geometry.GetPartSize() != 1 || geometry.GetPartPtCount(0) != 1) return -2;
        char text[16];
        char* w = text;
        *w++ = '.';
        w = PutPointCode(w, geometry.GetPartPt(0, 0));
        *w++ = ';';
        *w = 0;
        out = text;
        return out.GetLength();
    }
    if (type != ComplexPt_Polyline && type != ComplexPt_Polygon) return -5;
    if (geometry.GetPartSize() < 1) return -3;

    uint64_t size = 2 * (kPointCodeLength + 3) + 2;
    for (int i = 0; i < geometry.GetPartSize(); ++i) size += uint64_t(geometry.GetPartPtCount(i)) * kPointCodeLength + 1;
    if (size >= UINT32_MAX) return -4;
    auto* text = static_cast<char*>(CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    if (!text) return -4;
    char* w = text;
    *w++ = '.';
    w = PutPointCode(w, geometry.lowerLeft_);
    std::memcpy(w, ";|.", 3);
    w += 3;
    w = PutPointCode(w, geometry.upperRight_);
    *w++ = ';';
    *w++ = '|';
    *w++ = kTypeChars[type];
    for (int i = 0; i < geometry.GetPartSize(); ++i) {
        const CComplexPt::Part& part = *geometry.GetPart(i);
        for (int j = 0; j < part.GetSize(); ++j) {
            const int64_t dx = j ? int64_t(part[j].x) - part[j - 1].x : kDiffLimit;
            const int64_t dy = j ? int64_t(part[j].y) - part[j - 1].y : kDiffLimit;
            if (std::llabs(dx) < kDiffLimit && std::llabs(dy) < kDiffLimit) {
                w = PutDifference(w, dx);
                w = PutDifference(w, dy);
            } else {
                w = PutPointCode(w, part[j]);
            }
        }
        *w++ = ';';
    }
    *w = 0;
    out = text;
    CVMem::Deallocate(text);
    return out.GetLength();
}

int CComplexPt::FromString(const char* text) { return ComplexPtText::Parse(*this, text); }

int CComplexPt::FromString(const CVString& text) {
    if (text.IsEmpty()) return 0;
    char* bytes = CVCMMap::UnicodeToAnsi(text);
    if (!bytes) return 0;
    const int result = ComplexPtText::Parse(*this, bytes);
    CVMem::Deallocate(bytes);
    return result;
}

int CComplexPt::ToString(CVString& out) const { return ComplexPtText::Write(*this, out); }

}  // namespace _tavin_vi
