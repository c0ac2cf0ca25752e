// Data helpers that come with XmlTree: gzip for bundled ".gz" documents and a Base64 codec.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/codec/Bytes.h"

namespace net {

// The file's bytes, inflated when its extension is "gz"; nothing when it cannot be read or inflated.
std::optional<Bytes> dataWithUncompressedContentsOfFile(const std::filesystem::path& path);

// Inflates a gzip or zlib stream (detected) to at most formats::kMostInflatedBytes; nothing
// unless the stream ends cleanly within them.
// Empty data is returned unchanged.
std::optional<Bytes> gzipInflate(ByteView data);

// Deflates into the gzip format at the default level. Empty data is returned unchanged.
std::optional<Bytes> gzipDeflate(ByteView data);

// Decodes standard Base64, skipping bytes outside the alphabet; "=" ends the decoding. A group
// cut short by "=" or the end gives one byte for two characters, two for three, none for one.
Bytes newDataWithBase64EncodedString(std::string_view text);

// Standard Base64 with "=" padding; when lineLength is not 0, a line feed follows each group of
// four characters that brings the line to lineLength or more.
std::string base64EncodingWithLineLength(ByteView data, size_t lineLength);
inline std::string base64Encoding(ByteView data) { return base64EncodingWithLineLength(data, 0); }

}  // namespace net
