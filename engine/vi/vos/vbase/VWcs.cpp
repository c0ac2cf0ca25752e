/*
 * Zero-terminated 16-bit string routines in the manner of the C library, with case handled only
 * for ASCII letters. vi_vswprintf formats through 8-bit text: CVCMMap converts the format to code
 * page 0, vsnprintf formats it into a fixed buffer, and the result is converted back into the
 * caller's buffer.
 */
#include "vi/vos/vbase/VWcs.h"

#include <cstdio>
#include <cstdint>

#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {
namespace {
bool isUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool isLower(unsigned c) { return c >= 'a' && c <= 'z'; }
}  // namespace

int vi_wcslen(const unsigned short* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

unsigned short* vi_wcscpy(unsigned short* dst, const unsigned short* src) {
    unsigned short* d = dst;
    while ((*d++ = *src++)) {}
    return dst;
}

unsigned short* vi_wcscat(unsigned short* dst, const unsigned short* src) {
    vi_wcscpy(dst + vi_wcslen(dst), src);
    return dst;
}

int vi_wcscmp(const unsigned short* a, const unsigned short* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    if (*a == *b) return 0;
    return *a < *b ? -1 : 1;
}

int vi_wcsicmp(const unsigned short* a, const unsigned short* b) {
    // An empty a gives minus b's first unit, so two empty strings compare equal.
    if (!*a) return -int(*b);
    for (;; ++a, ++b) {
        const int x = *a, y = *b;
        // When one string ends first, the other's unit gives the sign.
        if (!x) return -y;
        if (!y) return x;
        if (x == y) continue;
        // For a mixed-case pair the upper-case unit is folded to lower case before comparing: 'A'
        // (65) against 'b' (98) gives 97 - 98 = -1.
        if (isUpper(x) && isLower(y)) {
            if (x + 32 != y) return x + 32 - y;
            continue;
        }
        if (isLower(x) && isUpper(y)) {
            if (x - 32 != y) return x - 32 - y;
            continue;
        }
        // Pairs in the same case, or non-letters, return the raw difference.
        return x - y;
    }
}

int vi_wcsncmp(const unsigned short* a, const unsigned short* b, int n) {
    if (n <= 0) return 0;
    // The pre-decrement advances at most n - 1 times, so the return compares the n-th pair; n = 1
    // compares only the first units.
    while (--n > 0 && *a && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

const unsigned short* vi_wcschr(const unsigned short* s, unsigned short c) {
    for (; *s; ++s)
        if (*s == c) return s;
    // A zero c finds the terminator, as strchr does.
    return c == 0 ? s : nullptr;
}

const unsigned short* vi_wcsrchr(const unsigned short* s, unsigned short c) {
    const unsigned short* last = nullptr;
    for (; *s; ++s)
        if (*s == c) last = s;
    // A zero c gives the terminator; otherwise the last match wins, or null.
    return c == 0 ? s : last;
}

const unsigned short* vi_wcsstr(const unsigned short* haystack, const unsigned short* needle) {
    if (!*haystack) return nullptr;
    if (!*needle) return haystack;
    for (; *haystack; ++haystack) {
        int i = 0;
        while (needle[i] && haystack[i] == needle[i]) ++i;
        if (!needle[i]) return haystack;
    }
    return nullptr;
}

unsigned short* vi_wcsupr(unsigned short* s) {
    for (unsigned short* p = s; *p; ++p)
        if (isLower(*p)) *p = static_cast<unsigned short>(*p - 32);
    return s;
}

unsigned short* vi_wcslwr(unsigned short* s) {
    for (unsigned short* p = s; *p; ++p)
        if (isUpper(*p)) *p = static_cast<unsigned short>(*p + 32);
    return s;
}

char* vi_strlwr(char* s) {
    for (char* p = s; *p; ++p)
        if (isUpper(static_cast<unsigned char>(*p))) *p = static_cast<char>(*p + 32);
    return s;
}

int vi_wtoi(const unsigned short* s) {
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    uint32_t value = 0;
    // Unsigned arithmetic wraps instead of overflowing, and negation is 0u - value: "-12" gives 0u
    // - 12, read back as -12. Scanning stops at the first non-digit.
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + uint32_t(*s - '0');
    return int(negative ? 0u - value : value);
}

int vi_vswprintf(unsigned short* out, size_t outUnits, const unsigned short* format, va_list args) {
    if (!out || outUnits == 0) return 0;
    // Terminated first, so every early return leaves out empty.
    out[0] = 0;
    if (!format) return 0;
    constexpr int kTextBytes = 512;
    // The format text converted to code page 0; a longer format is cut like the output.
    char format8[kTextBytes * 2] = {};
    const int formatLen = vi_wcslen(format);
    // Measured with a null output first. A format needing 1024 bytes or more returns 0; otherwise
    // the zeroed buffer keeps at least one zero byte after the converted text.
    const int need = CVCMMap::WideCharToMultiByte(0, format, formatLen, nullptr);
    if (need >= int(sizeof format8)) return 0;
    CVCMMap::WideCharToMultiByte(0, format, formatLen, format8);

    char text[kTextBytes] = {};
    // vsnprintf keeps at most 511 bytes and always terminates.
    std::vsnprintf(text, sizeof text, format8, args);
    int bytes = 0;
    while (bytes < kTextBytes - 1 && text[bytes]) ++bytes;
    const int units = CVCMMap::MultiByteToWideChar(0, text, bytes, nullptr);
    // The units must leave room for the terminator: with outUnits 10, at most 9 units fit, else 0
    // with out empty.
    if (size_t(units) >= outUnits) return 0;
    const int written = CVCMMap::MultiByteToWideChar(0, text, bytes, out);
    out[written] = 0;
    return written;
}

}  // namespace _tavin_vi
