// Piecewise inflation of gzip or zlib response bodies (the header kind is detected). One zlib
// stream lives across calls: pass the pieces of one body in order and append the outputs.
// Not thread-safe; one body per instance. After an error the instance is not reused.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "net/Error.h"
#include "net/codec/Bytes.h"

struct z_stream_s;

namespace net {

class DataDecompressor {
public:
    // A new instance with its stream set up (a set-up failure shows on the first uncompressBytes).
    static std::unique_ptr<DataDecompressor> decompressor();

    DataDecompressor();
    ~DataDecompressor();   // ends a stream that is still ready
    DataDecompressor(const DataDecompressor&) = delete;
    DataDecompressor& operator=(const DataDecompressor&) = delete;

    // Initialises the stream with automatic gzip/zlib detection (window bits 47); nothing when
    // already ready. Returns the error, or nothing on success.
    [[nodiscard]] std::optional<Error> setupStream();
    [[nodiscard]] std::optional<Error> closeStream();
    bool streamReady() const { return streamReady_; }

    // The inflated bytes this piece produces (empty for an empty piece). Everything zlib can
    // produce from the input so far is returned; nothing is held back for a later call.
    Result<Bytes> uncompressBytes(ByteView bytes);

    static Result<Bytes> uncompressData(ByteView data);

    // Inflates the source file into the destination, 256 KiB at a time. A source cut short
    // before the end of its compressed stream fails with zlib's code -5 (Z_BUF_ERROR).
    // Returns the error, or nothing on success.
    [[nodiscard]] static std::optional<Error> uncompressDataFromFile(const std::filesystem::path& source,
                                                                     const std::filesystem::path& destination);

    // "Decompression of data failed with code %hi" in the request library's domain, code 11.
    static Error inflateErrorWithCode(int zlibCode);

private:
    bool streamReady_ = false;
    bool streamEnded_ = false;   // the compressed stream's end has been read
    std::unique_ptr<z_stream_s> zStream_;
};

}  // namespace net
