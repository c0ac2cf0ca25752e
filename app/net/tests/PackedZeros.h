// A body of zeros packed by zlib about a thousandfold, for tests of what inflating takes.
#pragma once

#include <zlib.h>

#include <cstddef>

#include "net/codec/Bytes.h"

namespace testsupport {

// A zlib body of `megabytes` megabytes of zeros, about a thousandfold packed: each megabyte is
// deflated alone (a full flush between them), so every one after the first packs to the same
// bytes and is deflated once. The body stops there, without the end of its stream.
inline net::Bytes zlibOfZeros(size_t megabytes) {
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    net::Bytes megabyte(1 << 20, 0);
    net::Bytes packed[2];
    for (net::Bytes& out : packed) {
        out.resize(deflateBound(&zs, uLong(megabyte.size())));
        zs.next_in = megabyte.data();
        zs.avail_in = uInt(megabyte.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FULL_FLUSH);
        out.resize(out.size() - zs.avail_out);
    }
    deflateEnd(&zs);
    net::Bytes body = packed[0];
    for (size_t i = 1; i < megabytes; ++i) body.insert(body.end(), packed[1].begin(), packed[1].end());
    return body;
}

}  // namespace testsupport
