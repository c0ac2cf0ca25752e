// The inflate paths on arbitrary bytes: a body fed in pieces gives the same bytes (or the same
// failure) as in one piece, and the XmlTree gzip helper never reads outside its input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "net/codec/DataDecompressor.h"
#include "net/xml/XmlTreeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t pieceSize = 1 + data[0] % 64;   // the first byte chooses the piece size
    const net::ByteView body(data + 1, size - 1);

    auto whole = net::DataDecompressor::uncompressData(body);
    auto decompressor = net::DataDecompressor::decompressor();
    net::Bytes pieces;
    bool failed = false;
    for (size_t at = 0; at < body.size() && !failed; at += pieceSize) {
        auto out = decompressor->uncompressBytes(body.subspan(at, std::min(pieceSize, body.size() - at)));
        if (!out) {
            failed = true;
            break;
        }
        pieces.insert(pieces.end(), out.value().begin(), out.value().end());
    }
    if (whole.ok() != !failed) std::abort();
    if (whole && whole.value() != pieces) std::abort();

    (void)net::gzipInflate(body);
    return 0;
}
