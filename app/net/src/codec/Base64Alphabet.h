// The standard Base64 alphabet in both directions, shared by the two Base64 codecs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net::base64 {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr uint8_t kInvalid = 0xff;

// Value of each byte in the alphabet, kInvalid for every other byte.
inline constexpr std::array<uint8_t, 256> kValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = i;
    return values;
}();

// Appends the four characters for one to three input bytes, "=" padded.
inline void appendGroup(std::string& out, const uint8_t* in, size_t count) {
    const uint32_t bits = uint32_t(in[0]) << 16 | (count > 1 ? uint32_t(in[1]) << 8 : 0) | (count > 2 ? in[2] : 0);
    out.push_back(kAlphabet[bits >> 18]);
    out.push_back(kAlphabet[(bits >> 12) & 0x3f]);
    out.push_back(count > 1 ? kAlphabet[(bits >> 6) & 0x3f] : '=');
    out.push_back(count > 2 ? kAlphabet[bits & 0x3f] : '=');
}

// Appends the bytes of a group of gathered values: two values give one byte, three two,
// four three; a single value carries too few bits for a byte and gives nothing.
template <class Out>
void appendDecoded(Out& out, const uint8_t* values, size_t count) {
    if (count < 2) return;
    const uint32_t bits = uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 |
                          (count > 2 ? uint32_t(values[2]) << 6 : 0) | (count > 3 ? values[3] : 0);
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (count > 2) out.push_back(static_cast<uint8_t>(bits >> 8));
    if (count > 3) out.push_back(static_cast<uint8_t>(bits));
}

// What a decoder does with the characters outside the alphabet, which it otherwise skips.
struct DecodeRules {
    bool stopAtPadding;    // the first "=" ends the data
    bool refuseNonAscii;   // a byte from 0x80 up makes the whole text invalid
};

// Gathers the alphabet's values four at a time into bytes, skipping other
// characters; nothing when the rules refuse the text.
inline std::optional<std::vector<uint8_t>> decode(std::string_view text, DecodeRules rules) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint8_t values[4];
    size_t count = 0;
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (rules.stopAtPadding && c == '=') break;
        if (rules.refuseNonAscii && byte >= 0x80) return std::nullopt;
        const uint8_t value = kValues[byte];
        if (value == kInvalid) continue;
        values[count++] = value;
        if (count == 4) {
            appendDecoded(out, values, count);
            count = 0;
        }
    }
    appendDecoded(out, values, count);
    return out;
}

}  // namespace net::base64
