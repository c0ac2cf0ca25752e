// Byte scanning for the codecs: word-at-a-time searches, checking UTF-8 in place, appending a
// code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace net {

// Length of the well-formed UTF-8 sequence that starts at p (a byte of 0x80 or more), or 0 when
// it is ill-formed: overlong, a surrogate, above U+10FFFF, or cut off by end.
inline size_t utf8SequenceLength(const char* p, const char* end) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    const size_t left = static_cast<size_t>(end - p);
    const auto isContinuation = [](uint8_t c) { return (c & 0xc0) == 0x80; };
    if (b[0] < 0xc2) return 0;
    if (b[0] < 0xe0) return left >= 2 && isContinuation(b[1]) ? 2 : 0;
    if (b[0] < 0xf0) {
        if (left < 3 || !isContinuation(b[1]) || !isContinuation(b[2])) return 0;
        if (b[0] == 0xe0 && b[1] < 0xa0) return 0;    // overlong
        if (b[0] == 0xed && b[1] >= 0xa0) return 0;   // surrogate
        return 3;
    }
    if (b[0] < 0xf5) {
        if (left < 4 || !isContinuation(b[1]) || !isContinuation(b[2]) || !isContinuation(b[3])) return 0;
        if (b[0] == 0xf0 && b[1] < 0x90) return 0;    // overlong
        if (b[0] == 0xf4 && b[1] >= 0x90) return 0;   // above U+10FFFF
        return 4;
    }
    return 0;
}

// Eight bytes at p, for word-at-a-time scans.
inline uint64_t loadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline constexpr uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr uint64_t kLowBits = 0x0101010101010101ull;

// Bit 7 of a byte of the result is set where that byte of word equals c. Only the lowest set bit
// is exact (a borrow can mark a byte above a match), which is all a search for the first hit needs.
inline uint64_t bytesEqualTo(uint64_t word, uint8_t c) {
    const uint64_t x = word ^ (kLowBits * c);
    return (x - kLowBits) & ~x & kHighBits;
}

// Strict check: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isWellFormedUtf8(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (end - p >= 8 && (loadWord(p) & kHighBits) == 0) {
            p += 8;
            continue;
        }
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        if (b[0] < 0x80) {
            ++p;
            continue;
        }
        // The common case of Chinese text: a three-byte character outside the E0 and ED rows,
        // which are the only ones with overlong forms or surrogates.
        if (end - p >= 3 && (b[0] & 0xf0) == 0xe0 && b[0] != 0xe0 && b[0] != 0xed && (b[1] & 0xc0) == 0x80 &&
            (b[2] & 0xc0) == 0x80) {
            p += 3;
            continue;
        }
        const size_t length = utf8SequenceLength(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

inline void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    }
}

}  // namespace net
