// Piecewise gzip deflation of request bodies. One zlib stream lives across calls, so a body can be
// fed in pieces: pass them in order to one instance, the last with shouldFinish, and append the
// outputs. Not thread-safe; one body per instance. After an error the instance is not reused.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "net/Error.h"
#include "net/codec/Bytes.h"

struct z_stream_s;

namespace net {

class DataCompressor {
public:
    // A new instance with its stream set up (a set-up failure shows on the first compressBytes).
    static std::unique_ptr<DataCompressor> compressor();

    DataCompressor();
    ~DataCompressor();   // ends a stream that is still ready
    DataCompressor(const DataCompressor&) = delete;
    DataCompressor& operator=(const DataCompressor&) = delete;

    // Initialises the gzip stream (default level, window bits 31, memory level 8); nothing when
    // already ready. Returns the error, or nothing on success.
    [[nodiscard]] std::optional<Error> setupStream();
    [[nodiscard]] std::optional<Error> closeStream();
    bool streamReady() const { return streamReady_; }

    // The compressed bytes this piece produces (empty for an empty piece).
    Result<Bytes> compressBytes(ByteView bytes, bool shouldFinish);

    // All of data as one gzip body (empty data gives empty output, as compressBytes does).
    static Result<Bytes> compressData(ByteView data);

    // Compresses the source file into a gzip file at the destination, 256 KiB at a time.
    // Returns the error, or nothing on success.
    [[nodiscard]] static std::optional<Error> compressDataFromFile(const std::filesystem::path& source,
                                                                   const std::filesystem::path& destination);

    // "Compression of data failed with code %i" in the request library's domain, code 11.
    static Error deflateErrorWithCode(int zlibCode);

private:
    Result<Bytes> deflatePiece(ByteView bytes, int flush);

    bool streamReady_ = false;
    bool streamEnded_ = false;   // deflate has written the gzip trailer
    std::unique_ptr<z_stream_s> zStream_;
};

}  // namespace net
