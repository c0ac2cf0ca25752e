/*
 * Builds a version 4 UUID from 16 random bytes. It forces the version nibble and variant bits,
 * then writes each byte as two upper-case digits. A dash before bytes 4, 6, 8 and 10 gives the
 * 8-4-4-4-12 groups.
 */
#include "crypto/Uuid.h"

#include "crypto/Random.h"

namespace crypto {

std::optional<std::string> uuidString() {
    auto bytes = randomBytes(16);
    if (!bytes) return std::nullopt;
    auto& b = *bytes;
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);   // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);   // RFC 4122 variant

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[b[i] >> 4]);
        text.push_back(kDigits[b[i] & 0x0f]);
    }
    return text;
}

}  // namespace crypto
