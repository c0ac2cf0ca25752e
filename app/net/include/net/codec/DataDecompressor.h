// Piecewise inflation of gzip or zlib response bodies (the header kind is detected). One zlib
// stream lives across calls: pass the pieces of one body in order and append the outputs.
// A body inflates to at most formats::kMostInflatedBytes, or less where the caller says so: a
// piece that would take it past that fails as it is inflated, never after.
// Not thread-safe; one body per instance. After an error the instance is not reused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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
    // True once the end of the compressed stream has been read.
    bool streamEnded() const { return streamEnded_; }

    // The most the whole body may inflate to, within the program's one bound (a caller may keep
    // less, never more); set before the first piece.
    void setMostOutputBytes(uint64_t bytes);
    // True once a piece failed for taking the body past that bound.
    bool isOutputTooLarge() const { return outputTooLarge_; }

    // The inflated bytes this piece produces (empty for an empty piece). Everything zlib can
    // produce from the input so far is returned; nothing is held back for a later call. Fails
    // with outputTooLargeError once the body would pass its bound.
    Result<Bytes> uncompressBytes(ByteView bytes);
    // The same, inflated straight onto the end of `body`, the one buffer the body is kept in:
    // nothing is held beside it, and it grows so that, old buffer and new together while it
    // moves, it never takes more than the body's bound and a byte. Fails with
    // outputTooLargeError as the piece takes the body past its bound, leaving what came before
    // the piece and the part of it inflated; the caller drops the body then.
    [[nodiscard]] std::optional<Error> uncompressOnto(ByteView bytes, Bytes& body);
    [[nodiscard]] std::optional<Error> uncompressOnto(ByteView bytes, std::string& body);

    static Result<Bytes> uncompressData(ByteView data);

    // Inflates the source file into the destination, 256 KiB at a time. A source cut short
    // before the end of its compressed stream fails with zlib's code -5 (Z_BUF_ERROR).
    // Returns the error, or nothing on success.
    [[nodiscard]] static std::optional<Error> uncompressDataFromFile(const std::filesystem::path& source,
                                                                     const std::filesystem::path& destination);

    // "Decompression of data failed with code %hi" in the request library's domain, code 11.
    static Error inflateErrorWithCode(int zlibCode);
    // "Decompressed data would be larger than the %llu bytes allowed", likewise.
    static Error outputTooLargeError(uint64_t mostBytes);

private:
    template <class Buffer>
    std::optional<Error> inflateOnto(ByteView bytes, Buffer& body);

    bool streamReady_ = false;
    bool streamEnded_ = false;   // the compressed stream's end has been read
    uint64_t mostOutputBytes_;
    bool outputTooLarge_ = false;
    std::unique_ptr<z_stream_s> zStream_;
};

}  // namespace net
