#include "vi/vos/vbase/VUtf8.h"

#include <cstddef>
#include <cstdint>

namespace _tavin_vi::utf8 {
namespace {

constexpr unsigned kReplacement = 0xFFFD;

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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

// Output of the converters: the writing form stores units or bytes, the measuring form
// (a null out) only counts them, so neither tests for an output buffer per character.
template <typename Unit>
struct Writer {
    Unit* out;
    Unit* next;
    void put(unsigned value) { *next++ = static_cast<Unit>(value); }
    void put2(unsigned a, unsigned b) {
        next[0] = static_cast<Unit>(a);
        next[1] = static_cast<Unit>(b);
        next += 2;
    }
    void put3(unsigned a, unsigned b, unsigned c) {
        next[0] = static_cast<Unit>(a);
        next[1] = static_cast<Unit>(b);
        next[2] = static_cast<Unit>(c);
        next += 3;
    }
    int count() const { return int(next - out); }
};

struct Counter {
    int n = 0;
    void put(unsigned) { n += 1; }
    void put2(unsigned, unsigned) { n += 2; }
    void put3(unsigned, unsigned, unsigned) { n += 3; }
    int count() const { return n; }
};

// Map labels are mostly ASCII and three-byte characters, which take the short paths first.
template <typename Sink>
int EncodeUnits(const unsigned short* units, int unitCount, Sink sink) {
    const size_t count = unitCount < 0 ? SIZE_MAX : size_t(unitCount);  // a terminator ends it anyway
    for (size_t i = 0; i < count; ++i) {
        const unsigned u = units[i];
        if (u - 1 < 0x7F) {  // ASCII but the terminator, in one test
            sink.put(u);
        } else if (u == 0) {
            break;
        } else if (u < 0x800) {
            sink.put2(0xC0 | (u >> 6), 0x80 | (u & 0x3F));
        } else if (!isSurrogate(u)) {
            sink.put3(0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F));
        } else if (isHighSurrogate(u) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            const unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
            sink.put2(0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F));
            sink.put2(0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F));
        } else {
            sink.put3(0xE0 | (kReplacement >> 12), 0x80 | ((kReplacement >> 6) & 0x3F), 0x80 | (kReplacement & 0x3F));
        }
    }
    return sink.count();
}

template <typename Sink>
int DecodeBytes(const unsigned char* b, int byteCount, Sink sink) {
    const unsigned char* p = b;
    const unsigned char* const end = b + byteCount;
    while (p < end) {
        const unsigned lead = *p;
        if (lead - 1 < 0x7F) {  // ASCII but the terminator, in one test
            sink.put(lead);
            ++p;
            continue;
        }
        if (lead == 0) break;
        // A whole, well-formed three-byte sequence: two continuation bytes, no overlong
        // form (E0 80..9F) and no surrogate (ED A0..BF).
        if ((lead & 0xF0) == 0xE0 && end - p > 2) {
            const unsigned c1 = p[1], c2 = p[2];
            const unsigned cp = ((lead & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
            if (isContinuation(c1) && isContinuation(c2) && cp >= 0x800 && !isSurrogate(cp)) {
                sink.put(cp);
                p += 3;
                continue;
            }
        }
        unsigned lo, hi;
        int length = 0;
        if (!secondByteRange(lead, lo, hi, length)) {
            sink.put(kReplacement);
            ++p;
            continue;
        }
        // Take continuation bytes while they fit; a short or broken sequence becomes
        // one U+FFFD for its valid prefix (the maximal-subpart rule).
        unsigned cp = lead & (0xFF >> (length + 1));
        int taken = 1;
        while (taken < length && p + taken < end) {
            const unsigned char c = p[taken];
            const bool ok = taken == 1 ? (c >= lo && c <= hi) : isContinuation(c);
            if (!ok) break;
            cp = (cp << 6) | (c & 0x3F);
            ++taken;
        }
        p += taken;
        if (taken < length) {
            sink.put(kReplacement);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            sink.put2(0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
        } else {
            sink.put(cp);
        }
    }
    return sink.count();
}

}  // namespace

int Encode(const unsigned short* units, int unitCount, char* out) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    return out ? EncodeUnits(units, unitCount, Writer<unsigned char>{bytes, bytes})
               : EncodeUnits(units, unitCount, Counter{});
}

int Decode(const char* bytes, int byteCount, unsigned short* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return out ? DecodeBytes(b, byteCount, Writer<unsigned short>{out, out}) : DecodeBytes(b, byteCount, Counter{});
}

}  // namespace _tavin_vi::utf8
