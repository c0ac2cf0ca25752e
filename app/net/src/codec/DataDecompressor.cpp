#include "net/codec/DataDecompressor.h"

#include <zlib.h>

#include <formats/InflateBound.h>

#include <algorithm>

#include "codec/FileTranscoding.h"
#include "codec/OutputGrowth.h"

namespace net {
namespace {

constexpr int kAutoDetectWindowBits = 15 + 32;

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
    if (bytes.empty()) return Bytes{};
    if (!streamReady_) {
        if (auto error = setupStream()) return *error;
    }
    z_stream& zs = *zStream_;
    // Start at 1.5 times the piece, or at what the body's pieces have expanded to so far (plus a
    // sixteenth, at most 8 times the piece), so that a well-compressed body rarely has to grow
    // and copy its output.
    size_t initial = bytes.size() + bytes.size() / 2;
    if (zs.total_in > 0) {
        const double ratio = std::min(8.0, static_cast<double>(zs.total_out) / static_cast<double>(zs.total_in));
        initial = std::max(initial, static_cast<size_t>(ratio * 1.0625 * static_cast<double>(bytes.size())));
    }
    // The buffer never grows more than a byte past the body's bound: that byte shows the body
    // would pass it. (What came before stays within it, or the call before failed.)
    const uint64_t before = zs.total_out;
    const auto room = [&](size_t held) { return mostOutputBytes_ + 1 - before - held; };
    Bytes out(std::min<uint64_t>(initial, room(0)));
    size_t produced = 0;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    // Go on until zlib leaves output room free: stopping as soon as the input is taken would
    // leave output it still holds for a call that may never come.
    for (;;) {
        if (produced == out.size())
            out.resize(out.size() + std::min<uint64_t>(outputGrowthStep(bytes.size(), out.size()), room(produced)));
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (zs.total_out > mostOutputBytes_) {
            outputTooLarge_ = true;
            return outputTooLargeError(mostOutputBytes_);
        }
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (status == Z_BUF_ERROR && zs.avail_in == 0) break;   // everything taken; more input needed
        if (status != Z_OK) return inflateErrorWithCode(status);
        if (zs.avail_in == 0 && zs.avail_out > 0) break;
    }
    out.resize(produced);
    return out;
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
