/*
 * Runs one ChunkCoding over a whole file. It opens a replacement for the destination, reads the
 * source in kFileChunkSize pieces, passes each piece to codeChunk and writes the result, then
 * writes whatever finish returns and commits. The first two checks (creating the destination,
 * finding the source) return plain errors. Every later failure calls closeStream first, and that
 * call's own result is discarded. On success, the result of closeStream becomes the result of the
 * call.
 */
#include "codec/FileTranscoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <foundation/ReplacementFile.h>

namespace net {
namespace {

// Deleter that lets the source FILE close on every return from transcodeFile, including the early
// error returns.
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Wraps an errno value as the underlying cause of a compression error, in the "posix" domain, with
// strerror's text as its description.
std::shared_ptr<const Error> posixError(int code) {
    return std::make_shared<const Error>(Error{"posix", code, std::strerror(code), {}, nullptr});
}

}  // namespace

Error compressionError(std::string description, std::shared_ptr<const Error> underlying) {
    return Error{kHTTPRequestErrorDomain, 11, std::move(description), {}, std::move(underlying)};
}

std::optional<Error> transcodeFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                   const ChunkCoding& coding) {
    // The prefix of every message, e.g. "Compression of /tmp/a.txt".
    const std::string what = std::string(coding.direction) + " of " + source.string();
    // Written beside the destination and put in its place only whole: a failure leaves what was
    // there before.
    foundation::ReplacementFile out(destination);
    if (out.error())
        return compressionError(what + " failed because we were to create a file at " + destination.string());
    // Passing ec keeps exists from throwing; a source whose status cannot be read then counts as
    // not existing.
    std::error_code ec;
    if (!std::filesystem::exists(source, ec))
        return compressionError(what + " failed the file does not exist");

    // The error is built before closeStream runs, and the close result is ignored, so the read
    // failure is what the caller sees.
    const auto readFailed = [&](int code) {
        auto error = compressionError(what + " failed because we were unable to read from the source data file",
                                      posixError(code));
        (void)coding.closeStream();
        return error;
    };
    const auto writeFailed = [&](int code) {
        auto error = compressionError(what + " failed because we were unable to write to the destination data file at " +
                                          destination.string(),
                                      posixError(code));
        (void)coding.closeStream();
        return error;
    };
    // Yields true when out.write's result is falsy, which every caller treats as a successful
    // write.
    const auto write = [&](const Bytes& bytes) {
        return !out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };

    File in(std::fopen(source.c_str(), "rb"));
    if (!in) return readFailed(errno);
    Bytes chunk(kFileChunkSize);
    for (;;) {
        const size_t read = std::fread(chunk.data(), 1, chunk.size(), in.get());
        // A zero read with the stream's error flag set is a read failure; errno can still be 0
        // after a stdio failure, so EIO stands in and the cause never carries code 0.
        if (read == 0 && std::ferror(in.get())) return readFailed(errno ? errno : EIO);
        // A zero read without an error is end of file. For a source of exactly 512 KiB, this is
        // reached on the third read, after two full chunks.
        if (read == 0) break;
        // isShort is set only for a partial read: a 600 KiB source gives chunks of 256, 256 and 88
        // KiB, and only the third is short. A source whose size is a multiple of the chunk size
        // never sends a short chunk.
        auto coded = coding.codeChunk(ByteView(chunk.data(), read), read < kFileChunkSize);
        if (!coded) {
            (void)coding.closeStream();
            return coded.error();
        }
        if (!write(coded.value())) return writeFailed(out.error().value());
    }
    // Reached even for an empty source, which sends no chunk at all, so the output is then only
    // what finish returns.
    auto tail = coding.finish();
    if (!tail) {
        (void)coding.closeStream();
        return tail.error();
    }
    if (!write(tail.value())) return writeFailed(out.error().value());
    // The destination is replaced only here, after the trailer has been written; commit's error
    // code becomes the posix cause.
    if (const std::error_code failed = out.commit()) return writeFailed(failed.value());
    // The destination is already in place when closeStream runs, so a failing close still fails
    // the call while leaving the new file.
    return coding.closeStream();
}

}  // namespace net
