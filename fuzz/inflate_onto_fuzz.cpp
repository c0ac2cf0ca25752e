// A body inflated onto the caller's buffer (DataDecompressor::uncompressOnto) on arbitrary bytes,
// under a bound and in piece sizes the input chooses: within the bound it gives what zlib gives
// for the whole input at once, after what the buffer held; past it, it fails as too large with
// what it gave still that inflation's start; and the buffer it grows never takes room past what
// came before and the bound and a byte.
//
// Input: byte 0 the bound, byte 1 the pieces' sizes, byte 2 the caller's buffer (a text or bytes,
// what it holds already, room reserved ahead), then the compressed body.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "net/codec/DataDecompressor.h"

namespace {

// Bounds from a few bytes to 16 MB, with those around the inflater's 4 MB window among them.
uint64_t boundOf(uint8_t byte) {
    const uint64_t n = byte & 63;
    switch (byte >> 6) {
        case 0: return n;
        case 1: return n << 10;
        case 2: return n << 18;
        default: return (uint64_t(4) << 20) + n - 32;
    }
}

// What zlib inflates the whole body to at once, detecting gzip or zlib, as far as a little past
// `enough` bytes.
struct OneShot {
    std::string out;
    bool failed = false;
};

OneShot inflateAtOnce(net::ByteView body, uint64_t enough) {
    OneShot result;
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) std::abort();
    zs.next_in = const_cast<Bytef*>(body.data());
    zs.avail_in = static_cast<uInt>(body.size());
    int status = Z_OK;
    while (status == Z_OK && result.out.size() <= enough) {
        const size_t held = result.out.size();
        result.out.resize(held + 65536);
        zs.next_out = reinterpret_cast<Bytef*>(result.out.data() + held);
        zs.avail_out = 65536;
        status = inflate(&zs, Z_NO_FLUSH);
        result.out.resize(held + 65536 - zs.avail_out);
        if (status == Z_BUF_ERROR && zs.avail_in == 0) break;   // all taken: more would be needed
    }
    result.failed = status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && zs.avail_in == 0);
    inflateEnd(&zs);
    return result;
}

// The pieces' sizes: varying, up to a largest the input picks (1 byte to 32 KB).
class PieceSizes {
public:
    explicit PieceSizes(uint8_t byte) : largest_(size_t(1) << (byte & 15)), state_(byte | 1u) {}
    size_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return 1 + (state_ >> 8) % largest_;
    }

private:
    size_t largest_;
    uint32_t state_;
};

template <class Buffer>
void check(net::ByteView body, uint64_t bound, uint8_t pieceByte, uint8_t bufferByte) {
    Buffer buffer;
    const size_t before = bufferByte & 31;
    buffer.assign(before, static_cast<typename Buffer::value_type>('p'));
    // A caller may have room ahead already: a quarter of the bound to all of it.
    if (bufferByte & 32) buffer.reserve(before + bound / 4 * (1 + ((bufferByte >> 6) & 3)));
    const size_t roomBefore = buffer.capacity();

    net::DataDecompressor inflater;
    inflater.setMostOutputBytes(bound);
    PieceSizes sizes(pieceByte);
    bool failed = false;
    for (size_t at = 0; at < body.size() && !failed; ) {
        const size_t piece = std::min(sizes.next(), body.size() - at);
        failed = inflater.uncompressOnto(body.subspan(at, piece), buffer).has_value();
        at += piece;
    }

    // The buffer grew only as far as the bound lets it (a text on the heap takes at least twice
    // its inline room).
    const size_t leastRoom = std::is_same_v<Buffer, std::string> ? 2 * std::string().capacity() : 0;
    if (buffer.capacity() > std::max({roomBefore, before + bound + 1, leastRoom})) std::abort();
    if (buffer.size() < before) std::abort();
    for (size_t i = 0; i < before; ++i)
        if (buffer[i] != 'p') std::abort();
    const std::string inflated(buffer.begin() + static_cast<std::ptrdiff_t>(before), buffer.end());

    const OneShot whole = inflateAtOnce(body, bound + 1);
    const bool passes = whole.out.size() > bound;
    if (passes) {
        // Refused as too large, once past the bound, with what it gave the start of the inflation.
        if (!failed || !inflater.isOutputTooLarge() || inflated.size() <= bound) std::abort();
        const size_t common = std::min(inflated.size(), whole.out.size());
        if (inflated.compare(0, common, whole.out, 0, common) != 0) std::abort();
        return;
    }
    if (inflater.isOutputTooLarge()) std::abort();
    if (whole.failed) {
        // A corrupt body fails, having given no more than zlib gives before the fault.
        if (!failed || whole.out.compare(0, inflated.size(), inflated) != 0) std::abort();
        return;
    }
    if (failed || inflated != whole.out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint64_t bound = boundOf(data[0]);
    const net::ByteView body(data + 3, size - 3);
    if (data[2] & 128)
        check<std::string>(body, bound, data[1], data[2]);
    else
        check<net::Bytes>(body, bound, data[1], data[2]);
    return 0;
}
