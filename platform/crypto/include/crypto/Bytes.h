// Byte buffers and hexadecimal text shared by the crypto helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// The bytes of a text, without copying.
inline ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Two lower-case hexadecimal digits per byte, in byte order.
std::string toHex(ByteView bytes);

}  // namespace crypto
