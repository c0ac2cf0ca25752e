/*
 * Encodes a zero-terminated string three bytes at a time and stops at its first zero byte.
 */
#include "framework/map/sdkutil/Base64.h"

#include <cstdint>

namespace _tavin_framework {

void Base64Encode(char* out, const char* text) {
    if (!out || !text) return;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (p[0]) {
        const bool second = p[1] != 0;
        const bool third = second && p[2] != 0;
        // A short tail is padded with zero bits. For example, "M" alone gives the group 0x4D0000,
        // which is written as TQ==.
        const uint32_t group = uint32_t(p[0]) << 16 | uint32_t(second ? p[1] : 0) << 8 | (third ? p[2] : 0);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = second ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = third ? kAlphabet[group & 63] : '=';
        // Steps past only the bytes actually read, so the loop ends on the terminating zero.
        p += third ? 3 : (second ? 2 : 1);
    }
    *out = 0;
}

}  // namespace _tavin_framework
