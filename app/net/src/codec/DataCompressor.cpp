/*
 * Deflates bytes into gzip format through one zlib stream per instance. The stream is set up by
 * the factory, by setupStream, or lazily on the first piece. Pieces pass through compressBytes,
 * and the last one finishes the stream. For files, transcodeFile drives chunk, finish and close
 * callbacks over the same compressor.
 */
#include "net/codec/DataCompressor.h"

#include <zlib.h>

#include "codec/FileTranscoding.h"
#include "codec/OutputGrowth.h"

namespace net {
namespace {

// Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of the zlib
// wrapper.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

std::unique_ptr<DataCompressor> DataCompressor::compressor() {
    auto instance = std::make_unique<DataCompressor>();
    (void)instance->setupStream();
    return instance;
}

DataCompressor::DataCompressor() : zStream_(std::make_unique<z_stream>()) {}

DataCompressor::~DataCompressor() {
    (void)closeStream();
}

std::optional<Error> DataCompressor::setupStream() {
    if (streamReady_) return std::nullopt;
    *zStream_ = z_stream{};
    const int status = deflateInit2(zStream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                                    Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return deflateErrorWithCode(status);
    streamReady_ = true;
    streamEnded_ = false;
    return std::nullopt;
}

std::optional<Error> DataCompressor::closeStream() {
    if (!streamReady_) return std::nullopt;
    streamReady_ = false;
    const int status = deflateEnd(zStream_.get());
    // Ending a stream before its trailer is written reports Z_DATA_ERROR; that is a choice of
    // the caller, not a failure.
    if (status != Z_OK && status != Z_DATA_ERROR) return deflateErrorWithCode(status);
    return std::nullopt;
}

Error DataCompressor::deflateErrorWithCode(int zlibCode) {
    return compressionError("Compression of data failed with code " + std::to_string(zlibCode));
}

Result<Bytes> DataCompressor::compressBytes(ByteView bytes, bool shouldFinish) {
    // An empty piece never reaches deflate, even with shouldFinish, so it cannot finish the
    // stream.
    if (bytes.empty()) return Bytes{};
    return deflatePiece(bytes, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
}

Result<Bytes> DataCompressor::deflatePiece(ByteView bytes, int flush) {
    if (!streamReady_) {
        if (auto error = setupStream()) return *error;
    }
    // Room starts at half the input (1000 bytes give 500) and grows by outputGrowthStep whenever
    // it is filled.
    Bytes out(bytes.size() / 2);
    size_t produced = 0;
    z_stream& zs = *zStream_;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    do {
        if (produced == out.size()) out.resize(out.size() + outputGrowthStep(bytes.size(), out.size()));
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = deflate(&zs, flush);
        produced = out.size() - zs.avail_out;
        // Z_STREAM_END comes only after Z_FINISH; streamEnded_ keeps the file's finish callback
        // from finishing twice.
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (status != Z_OK) return deflateErrorWithCode(status);
    } while (zs.avail_out == 0);
    out.resize(produced);
    return out;
}

Result<Bytes> DataCompressor::compressData(ByteView data) {
    DataCompressor compressor;
    if (auto error = compressor.setupStream()) return *error;
    return compressor.compressBytes(data, true);
}

std::optional<Error> DataCompressor::compressDataFromFile(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination) {
    DataCompressor compressor;
    ChunkCoding coding{
        "Compression",
        [&](ByteView chunk, bool isShort) { return compressor.compressBytes(chunk, isShort); },
        // A source of a whole number of chunks (or none) reaches its end without a short chunk:
        // finish the stream here so the file still gets its gzip trailer.
        [&]() -> Result<Bytes> {
            if (compressor.streamEnded_) return Bytes{};
            return compressor.deflatePiece({}, Z_FINISH);
        },
        [&] { return compressor.closeStream(); },
    };
    // The stream is set up before transcoding; the close callback ends it afterwards.
    if (auto error = compressor.setupStream()) return error;
    return transcodeFile(source, destination, coding);
}

}  // namespace net
