#include "net/codec/DataDecompressor.h"

#include <zlib.h>

#include <formats/InflateBound.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "codec/FileTranscoding.h"

namespace net {
namespace {

constexpr int kAutoDetectWindowBits = 15 + 32;

// zlib fills the body's room a window at a time: only what it wrote is made part of the body
// (and zeroed first), not all the room a large body has ahead of it.
constexpr size_t kMostInflateWindow = size_t(4) << 20;

// The room a body of `capacity` bytes moves to when it needs `wanted`, within `limit`, the most it
// may reach: at least twice as large while that stays within half the limit and 32 MB, else the
// limit at once. When it moves, the old buffer and the new one never take more than the limit and
// 32 MB together, and a body nearing its bound is never held twice. (Room not written to yet is
// only addresses.)
constexpr uint64_t kMostDoubledCapacity = uint64_t(32) << 20;

uint64_t nextCapacity(uint64_t capacity, uint64_t wanted, uint64_t limit) {
    const uint64_t grown = std::max({wanted, 2 * capacity, uint64_t(4096)});
    return grown > std::min(limit / 2, kMostDoubledCapacity) ? limit : grown;
}

// Gives the body room for `capacity` bytes in all, exactly. A text's reserve() rounds a request
// below twice its room up to twice its room, which for a text that came with room ahead would
// take it past the body's bound: such a text moves to a new one of the asked room instead.
template <class Buffer>
void reserveExactly(Buffer& body, uint64_t capacity) {
    if (capacity <= body.capacity()) return;
    if constexpr (std::is_same_v<Buffer, std::string>) {
        if (capacity < 2 * uint64_t(body.capacity())) {
            std::string moved;
            moved.reserve(capacity);
            moved.append(body);
            body.swap(moved);
            return;
        }
    }
    body.reserve(capacity);
}

}  // namespace

std::unique_ptr<DataDecompressor> DataDecompressor::decompressor() {
    auto instance = std::make_unique<DataDecompressor>();
    (void)instance->setupStream();
    return instance;
}

DataDecompressor::DataDecompressor()
    : mostOutputBytes_(formats::kMostInflatedBytes), zStream_(std::make_unique<z_stream>()) {}

void DataDecompressor::setMostOutputBytes(uint64_t bytes) {
    mostOutputBytes_ = std::min<uint64_t>(bytes, formats::kMostInflatedBytes);
}

DataDecompressor::~DataDecompressor() {
    (void)closeStream();
}

std::optional<Error> DataDecompressor::setupStream() {
    if (streamReady_) return std::nullopt;
    *zStream_ = z_stream{};
    streamEnded_ = false;
    const int status = inflateInit2(zStream_.get(), kAutoDetectWindowBits);
    if (status != Z_OK) return inflateErrorWithCode(status);
    streamReady_ = true;
    return std::nullopt;
}

std::optional<Error> DataDecompressor::closeStream() {
    if (!streamReady_) return std::nullopt;
    streamReady_ = false;
    const int status = inflateEnd(zStream_.get());
    if (status != Z_OK) return inflateErrorWithCode(status);
    return std::nullopt;
}

Error DataDecompressor::inflateErrorWithCode(int zlibCode) {
    return compressionError("Decompression of data failed with code " + std::to_string(static_cast<short>(zlibCode)));
}

Error DataDecompressor::outputTooLargeError(uint64_t mostBytes) {
    return compressionError("Decompressed data would be larger than the " + std::to_string(mostBytes) + " bytes allowed");
}

Result<Bytes> DataDecompressor::uncompressBytes(ByteView bytes) {
    Bytes out;
    if (auto error = inflateOnto(bytes, out)) return *error;
    return out;
}

std::optional<Error> DataDecompressor::uncompressOnto(ByteView bytes, Bytes& body) { return inflateOnto(bytes, body); }

std::optional<Error> DataDecompressor::uncompressOnto(ByteView bytes, std::string& body) {
    return inflateOnto(bytes, body);
}

template <class Buffer>
std::optional<Error> DataDecompressor::inflateOnto(ByteView bytes, Buffer& body) {
    if (bytes.empty()) return std::nullopt;
    if (!streamReady_) {
        if (auto error = setupStream()) return error;
    }
    z_stream& zs = *zStream_;
    // The body may reach a byte past its bound here: that byte shows it would pass it. (What came
    // before stays within it, or the call before failed.)
    const uint64_t limit = body.size() + (mostOutputBytes_ + 1 - zs.total_out);
    // Start at 1.5 times the piece, or at what the body's pieces have expanded to so far (plus a
    // sixteenth, at most 8 times the piece), so that a well-compressed body rarely moves.
    uint64_t expected = bytes.size() + bytes.size() / 2;
    if (zs.total_in > 0) {
        const double ratio = std::min(8.0, static_cast<double>(zs.total_out) / static_cast<double>(zs.total_in));
        expected = std::max(expected, static_cast<uint64_t>(ratio * 1.0625 * static_cast<double>(bytes.size())));
    }
    if (body.capacity() - body.size() < expected)
        reserveExactly(body, nextCapacity(body.capacity(), body.size() + expected, limit));
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    // Go on until zlib leaves output room free: stopping as soon as the input is taken would
    // leave output it still holds for a call that may never come.
    for (;;) {
        if (body.size() == body.capacity()) reserveExactly(body, nextCapacity(body.capacity(), body.size() + 1, limit));
        // zlib writes into a window of the room, made part of the body only as far as it wrote.
        const size_t held = body.size();
        const size_t window = std::min<size_t>(body.capacity() - held, kMostInflateWindow);
        body.resize(held + window);
        zs.next_out = reinterpret_cast<Bytef*>(body.data()) + held;
        zs.avail_out = static_cast<uInt>(window);
        const int status = inflate(&zs, Z_NO_FLUSH);
        body.resize(held + window - zs.avail_out);
        if (zs.total_out > mostOutputBytes_) {
            outputTooLarge_ = true;
            return outputTooLargeError(mostOutputBytes_);
        }
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            return std::nullopt;
        }
        if (status == Z_BUF_ERROR && zs.avail_in == 0) return std::nullopt;   // everything taken; more input needed
        if (status != Z_OK) return inflateErrorWithCode(status);
        if (zs.avail_in == 0 && zs.avail_out > 0) return std::nullopt;
    }
}

Result<Bytes> DataDecompressor::uncompressData(ByteView data) {
    DataDecompressor decompressor;
    if (auto error = decompressor.setupStream()) return *error;
    return decompressor.uncompressBytes(data);
}

std::optional<Error> DataDecompressor::uncompressDataFromFile(const std::filesystem::path& source,
                                                              const std::filesystem::path& destination) {
    DataDecompressor decompressor;
    ChunkCoding coding{
        "Decompression",
        [&](ByteView chunk, bool) { return decompressor.uncompressBytes(chunk); },
        // A source that stops before the end of its compressed stream is cut short: what came
        // out of it is not the whole file. (An empty source inflates to an empty file.)
        [&]() -> Result<Bytes> {
            if (decompressor.zStream_->total_in > 0 && !decompressor.streamEnded_) return inflateErrorWithCode(Z_BUF_ERROR);
            return Bytes{};
        },
        [&] { return decompressor.closeStream(); },
    };
    if (auto error = decompressor.setupStream()) return error;
    return transcodeFile(source, destination, coding);
}

}  // namespace net
