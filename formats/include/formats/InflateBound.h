// How far inflating one body may go. Deflate packs up to about a thousand bytes into one, so a
// body of a megabyte from a broken or hostile server could become a gigabyte: every inflater of
// outside bytes (the engine's gzip reader, the request library's bodies, the XML reader's files)
// stops at this many bytes of output and fails, and a caller that keeps less asks for less.
#pragma once

#include <cstdint>

namespace formats {

inline constexpr uint32_t kMostInflatedBytes = uint32_t(256) << 20;

}  // namespace formats
