// How the codecs grow an output buffer while zlib fills it.
#pragma once

#include <algorithm>
#include <cstddef>

namespace net {

// How much to add to a full output buffer of currentSize bytes while coding a piece of
// inputLength bytes: half the piece, as the request library always grew its buffers, but never
// less than 4 KiB (a one-byte piece would otherwise grow by nothing and leave zlib without room)
// and never less than the buffer already is, so a highly compressed piece is not copied over and
// over while its output grows.
inline size_t outputGrowthStep(size_t inputLength, size_t currentSize) {
    return std::max({inputLength / 2, size_t{4096}, currentSize});
}

}  // namespace net
