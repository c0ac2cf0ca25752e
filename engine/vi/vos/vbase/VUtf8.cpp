#include "vi/vos/vbase/VUtf8.h"

namespace _tavin_vi::utf8 {
namespace {

constexpr unsigned kReplacement = 0xFFFD;

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void put(char* out, int& n, unsigned byte) {
    if (out) out[n] = char(byte);
    ++n;
}

void putUnit(unsigned short* out, int& n, unsigned unit) {
    if (out) out[n] = static_cast<unsigned short>(unit);
    ++n;
}

// Allowed range of the second byte for a lead byte (RFC 3629 table), or false.
bool secondByteRange(unsigned lead, unsigned& lo, unsigned& hi, int& length) {
    lo = 0x80;
    hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // would encode a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int Encode(const unsigned short* units, int unitCount, char* out) {
    int n = 0;
    for (int i = 0; unitCount < 0 || i < unitCount; ++i) {
        unsigned u = units[i];
        if (u == 0) break;
        if (u < 0x80) {
            put(out, n, u);
        } else if (u < 0x800) {
            put(out, n, 0xC0 | (u >> 6));
            put(out, n, 0x80 | (u & 0x3F));
        } else if (isHighSurrogate(u) && (unitCount < 0 || i + 1 < unitCount) && isLowSurrogate(units[i + 1])) {
            const unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
            put(out, n, 0xF0 | (cp >> 18));
            put(out, n, 0x80 | ((cp >> 12) & 0x3F));
            put(out, n, 0x80 | ((cp >> 6) & 0x3F));
            put(out, n, 0x80 | (cp & 0x3F));
        } else {
            if (isHighSurrogate(u) || isLowSurrogate(u)) u = kReplacement;
            put(out, n, 0xE0 | (u >> 12));
            put(out, n, 0x80 | ((u >> 6) & 0x3F));
            put(out, n, 0x80 | (u & 0x3F));
        }
    }
    return n;
}

int Decode(const char* bytes, int byteCount, unsigned short* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    int n = 0;
    int i = 0;
    while (i < byteCount && b[i]) {
        const unsigned lead = b[i];
        if (lead < 0x80) {
            putUnit(out, n, lead);
            ++i;
            continue;
        }
        unsigned lo, hi;
        int length = 0;
        if (!secondByteRange(lead, lo, hi, length)) {
            putUnit(out, n, kReplacement);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a short or broken sequence becomes
        // one U+FFFD for its valid prefix (the maximal-subpart rule).
        unsigned cp = lead & (0xFF >> (length + 1));
        int taken = 1;
        while (taken < length && i + taken < byteCount) {
            const unsigned char c = b[i + taken];
            const bool ok = taken == 1 ? (c >= lo && c <= hi) : isContinuation(c);
            if (!ok) break;
            cp = (cp << 6) | (c & 0x3F);
            ++taken;
        }
        i += taken;
        if (taken < length) {
            putUnit(out, n, kReplacement);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            putUnit(out, n, 0xD800 + (cp >> 10));
            putUnit(out, n, 0xDC00 + (cp & 0x3FF));
            continue;
        }
        putUnit(out, n, cp);
    }
    return n;
}

}  // namespace _tavin_vi::utf8
