// How messages follow one another on the layout process's socket: each is its length (eight
// bytes, little endian), then its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ui::web {

inline constexpr size_t kFrameHeaderBytes = 8;
// A request holds a page cut to what is read of it and what became of its pictures; a reply
// holds the painting of a page of that size. Anything longer is no message of ours.
inline constexpr uint64_t kMostRequestBytes = 64ull << 20;
inline constexpr uint64_t kMostReplyBytes = 512ull << 20;

inline std::string frameHeader(uint64_t length) {
    std::string header(kFrameHeaderBytes, '\0');
    for (size_t i = 0; i < kFrameHeaderBytes; ++i) header[i] = char(length >> (8 * i));
    return header;
}

inline uint64_t frameLength(const char* header) {
    uint64_t length = 0;
    for (size_t i = 0; i < kFrameHeaderBytes; ++i) length |= uint64_t(static_cast<unsigned char>(header[i])) << (8 * i);
    return length;
}

}  // namespace ui::web
