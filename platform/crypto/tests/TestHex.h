// Hexadecimal test vectors to bytes.
#pragma once

#include <string_view>

#include "crypto/Bytes.h"

// Reads test vectors written in hex into bytes, two digits per byte, in either case.
inline crypto::Bytes fromHex(std::string_view hex) {
    // OR-ing with 0x20 folds A to F into a to f.
    auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
    crypto::Bytes out;
    // An odd trailing digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}
