#include "vi/vos/vbase/VUtf8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace _tavin_vi::utf8 {
namespace {

constexpr unsigned kReplacement = 0xFFFD;

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isSurrogate(unsigned u) { return u - 0xD800 < 0x800; }
// 0x80..0xBF are the signed bytes below -0x40: one compare.
bool isContinuation(unsigned char b) { return static_cast<signed char>(b) < -0x40; }

// The eight bytes at p as one word, the first byte lowest, whatever the machine's order.
uint64_t littleWord(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t reversed = 0;
        for (int k = 0; k < 8; ++k, w >>= 8) reversed = reversed << 8 | (w & 0xFF);
        w = reversed;
    }
    return w;
}

// How many of the bytes of w, lowest first, are ASCII but the terminator: a zero byte
// borrows into its high bit in w - 0x01..01, a byte from 0x80 up has that bit already, and
// the lowest byte with it set ends the run (borrows only mark bytes above it).
int asciiPrefix(uint64_t w) {
    const uint64_t stops = (w | (w - 0x0101010101010101u)) & 0x8080808080808080u;
    return stops ? std::countr_zero(stops) >> 3 : 8;
}

// Bit (second >> 5) of the entry for lead - 0xE0 is set when the second byte may follow that
// three-byte lead: A0..BF after E0 (80..9F would be overlong), 80..9F after ED (A0..BF
// would encode a surrogate), 80..BF after the others. Other bytes have none of the bits.
constexpr unsigned char kThreeByteSecond[16] = {0x20, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
                                                0x30, 0x30, 0x30, 0x30, 0x30, 0x10, 0x30, 0x30};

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
    void put8(const unsigned char* bytes) {
        for (int k = 0; k < 8; ++k) next[k] = bytes[k];
        next += 8;
    }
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
    void put8(const unsigned char*) { n += 8; }
    void put2(unsigned, unsigned) { n += 2; }
    void put3(unsigned, unsigned, unsigned) { n += 3; }
    int count() const { return n; }
};

bool isAscii(unsigned u) { return u - 1 < 0x7F; }  // but the terminator, in one test
bool isTwoByte(unsigned u) { return u - 0x80 < 0x800 - 0x80; }
bool isThreeByte(unsigned u) { return u - 0x800 < 0xD800 - 0x800 || u >= 0xE000; }

// Texts are mostly runs of one form (ASCII words, Chinese or Cyrillic ones): each form but
// the four-byte one has a loop of its own that tests every next unit for the same form
// first. Units go one by one, which keeps the branches in step with the text (short runs
// gain nothing from words). After a run of ASCII the forms are tried most common first,
// surrogates before the two-byte form, which is left last with the terminator, the one
// unit of no form.
template <typename Sink>
int EncodeUnits(const unsigned short* p, const unsigned short* const end, Sink sink) {
    while (p != end) {
        unsigned u = *p;
        if (isAscii(u)) {
            do {
                sink.put(u);
            } while (++p != end && isAscii(u = *p));
            if (p == end) break;  // else u is the next unit, of another form
        }
        if (isThreeByte(u)) {
            do {
                sink.put3(0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F));
            } while (++p != end && isThreeByte(u = *p));
            continue;
        }
        if (isSurrogate(u)) {
            if (isHighSurrogate(u) && end - p >= 2 && isLowSurrogate(p[1])) {
                const unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00u);
                sink.put2(0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F));
                sink.put2(0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F));
                p += 2;
                continue;
            }
            sink.put3(0xE0 | (kReplacement >> 12), 0x80 | ((kReplacement >> 6) & 0x3F), 0x80 | (kReplacement & 0x3F));
            ++p;
            continue;
        }
        if (u == 0) break;
        do {
            sink.put2(0xC0 | (u >> 6), 0x80 | (u & 0x3F));
        } while (++p != end && isTwoByte(u = *p));
    }
    return sink.count();
}

// Copies the run of ASCII bytes (but the terminator) starting at i, a word at a time: the
// word where the run ends tells how many of its bytes still belong to it. Returns the
// index after the run.
template <typename Sink>
ptrdiff_t DecodeAsciiRun(const unsigned char* b, ptrdiff_t i, ptrdiff_t n, Sink& sink) {
    for (; n - i >= 8; i += 8) {
        uint64_t w = littleWord(b + i);
        const int run = asciiPrefix(w);
        if (run < 8) {
            for (int k = 0; k < run; ++k, w >>= 8) sink.put(unsigned(w) & 0xFF);
            return i + run;
        }
        sink.put8(b + i);
    }
    for (unsigned c; i < n && (c = b[i]) - 1 < 0x7F; ++i) sink.put(c);
    return i;
}

template <typename Sink>
int DecodeBytes(const unsigned char* b, int byteCount, Sink sink) {
    // Indexes against a last start computed once: a fast path needs its whole sequence
    // (or word) inside the count.
    const ptrdiff_t n = byteCount, lastThree = n - 3;
    ptrdiff_t i = 0;
    while (i < n) {
        const unsigned lead = b[i];
        if (lead - 1 < 0x7F) {  // ASCII but the terminator, in one test
            i = DecodeAsciiRun(b, i, n, sink);
            continue;
        }
        // Whole, well-formed three- and two-byte sequences. With continuation bytes the
        // value is the sum of the shifted bytes less their marker bits.
        const unsigned row = lead - 0xE0;
        if (row < 0x10) {
            if (i <= lastThree) {
                // The third byte is read only after a second one that is no terminator.
                const unsigned second = b[i + 1];
                if (kThreeByteSecond[row] >> (second >> 5) & 1 && isContinuation(b[i + 2])) {
                    sink.put((row << 12) + (second << 6) + b[i + 2] - 0x2080);
                    i += 3;
                    continue;
                }
            }
        } else if (lead - 0xC2 < 0x1E && n - i >= 2 && isContinuation(b[i + 1])) {
            sink.put((lead << 6) + b[i + 1] - 0x3080);
            i += 2;
            continue;
        }
        if (lead == 0) break;
        unsigned lo, hi;
        int length = 0;
        if (!secondByteRange(lead, lo, hi, length)) {
            sink.put(kReplacement);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a short or broken sequence becomes
        // one U+FFFD for its valid prefix (the maximal-subpart rule).
        unsigned cp = lead & (0xFF >> (length + 1));
        int taken = 1;
        while (taken < length && i + taken < n) {
            const unsigned char c = b[i + taken];
            const bool ok = taken == 1 ? (c >= lo && c <= hi) : isContinuation(c);
            if (!ok) break;
            cp = (cp << 6) | (c & 0x3F);
            ++taken;
        }
        i += taken;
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
    // Up to the terminator: its place is the end.
    size_t count = size_t(unitCount);
    if (unitCount < 0) {
        count = 0;
        while (units[count] != 0) ++count;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    return out ? EncodeUnits(units, units + count, Writer<unsigned char>{bytes, bytes})
               : EncodeUnits(units, units + count, Counter{});
}

int Decode(const char* bytes, int byteCount, unsigned short* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return out ? DecodeBytes(b, byteCount, Writer<unsigned short>{out, out}) : DecodeBytes(b, byteCount, Counter{});
}

}  // namespace _tavin_vi::utf8
