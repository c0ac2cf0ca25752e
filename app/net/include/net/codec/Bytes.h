// Byte buffers passed through the codecs: the crypto helpers' own, so digests
// and codecs hand bytes to each other without conversion.
#pragma once

#include <crypto/Bytes.h>

#include <string_view>

namespace net {

using crypto::Bytes;
using crypto::ByteView;
using crypto::bytesOf;

inline std::string_view textOf(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace net
