// The file-to-file loop shared by compression and decompression: read the source in 256 KiB
// chunks, code each chunk, write the output. Errors carry the texts of the request library.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "net/Error.h"
#include "net/codec/Bytes.h"

namespace net {

inline constexpr size_t kFileChunkSize = 262144;

struct ChunkCoding {
    std::string_view direction;   // "Compression" or "Decompression", the first word of every message
    // Codes one chunk; isShort is true when the chunk is shorter than kFileChunkSize.
    std::function<Result<Bytes>(ByteView chunk, bool isShort)> codeChunk;
    // Called once at the end of the source; gives what is still owed (a stream trailer) or nothing.
    std::function<Result<Bytes>()> finish;
    std::function<std::optional<Error>()> closeStream;
};

// Returns the error, or nothing when the destination holds the whole coded source.
std::optional<Error> transcodeFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                   const ChunkCoding& coding);

// An error of the request library's domain, code 11, with the description.
Error compressionError(std::string description, std::shared_ptr<const Error> underlying = nullptr);

}  // namespace net
