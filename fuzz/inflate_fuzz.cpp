// The inflate paths on arbitrary bytes: a body fed in pieces gives the same bytes (or the same
// failure) as in one piece, and the XmlTree gzip helper never reads outside its input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "net/codec/DataDecompressor.h"
#include "net/xml/XmlTreeData.h"

namespace {

// The program lets a body inflate to 256 MB; held whole, in pieces and as the helper's copy, that
// is more than a run may hold (-rss_limit_mb=512). A caller may keep less, and the target does,
// through the same bound every caller sets: a bomb of a few kilobytes reaches it, so the runs
// explore the bound instead of ending on it.
constexpr uint64_t kTargetMostBytes = uint64_t(4) << 20;

std::unique_ptr<net::DataDecompressor> boundDecompressor() {
    auto decompressor = net::DataDecompressor::decompressor();
    decompressor->setMostOutputBytes(kTargetMostBytes);
    return decompressor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t pieceSize = 1 + data[0] % 64;   // the first byte chooses the piece size
    const net::ByteView body(data + 1, size - 1);

    auto inOne = boundDecompressor();
    auto whole = inOne->uncompressBytes(body);
    auto inPieces = boundDecompressor();
    net::Bytes pieces;
    bool failed = false;
    for (size_t at = 0; at < body.size() && !failed; at += pieceSize) {
        auto out = inPieces->uncompressBytes(body.subspan(at, std::min(pieceSize, body.size() - at)));
        if (!out) {
            failed = true;
            break;
        }
        pieces.insert(pieces.end(), out.value().begin(), out.value().end());
    }
    if (whole.ok() != !failed) std::abort();
    if (whole && whole.value() != pieces) std::abort();
    if (inOne->isOutputTooLarge() != inPieces->isOutputTooLarge()) std::abort();

    // The helper keeps the program's bound: give it only what inflates within the target's.
    if (!inOne->isOutputTooLarge()) (void)net::gzipInflate(body);
    return 0;
}
