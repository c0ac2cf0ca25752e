/*
 * Implements the local image files' naming and the picture-size tag. An address is escaped,
 * stripped to a cache name and wrapped into a file name, while names from outside are screened by
 * fileNamed. The tag is a PNG chunk that withPictureSize inserts right after IHDR, and
 * pictureSizeOf looks for it among the chunks before the first IDAT.
 */
#include "LocalImageFiles.h"

#include <zlib.h>

#include <cstring>

#include <crypto/Digest.h>
#include <foundation/AppFolders.h>
#include <foundation/PercentEscapes.h>

namespace shell::local_image_files {
namespace {

// The longest file name the file systems we run on take (NAME_MAX).
constexpr size_t kMaxFileNameBytes = 255;
constexpr std::string_view kPrefix = "localCacheImage";
constexpr std::string_view kSuffix = ".png";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isEscapeAt(std::string_view text, size_t i) {
    // An escape needs two hex digits after the "%": "%2F" is kept as it is, while "%2" and "%zz"
    // are not.
    return text[i] == '%' && text.size() - i >= 3 && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

// Ancillary and private (its first two letters in lower case): every other reader skips it.
constexpr char kPictureSizeChunk[4] = {'o', 'r', 'S', 'Z'};
constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkFrameBytes = 12;   // length, type, CRC
// The whole IHDR chunk is its frame plus 13 bytes of data, 25 bytes in all, so what follows it
// starts at byte 33.
constexpr size_t kHeaderChunkBytes = kChunkFrameBytes + 13;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The CRC of a chunk: over its type and data.
uint32_t chunkCrc(const uint8_t* typeAndData, size_t bytes) {
    return uint32_t(crc32(crc32(0, nullptr, 0), typeAndData, uInt(bytes)));
}

bool startsAsPng(std::span<const uint8_t> png) {
    return png.size() >= kSignatureBytes + kHeaderChunkBytes && std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) == 0 &&
           std::memcmp(png.data() + kSignatureBytes + 4, "IHDR", 4) == 0;
}

}  // namespace

std::filesystem::path folder() { return foundation::AppFolders::shared().caches() / "localhost"; }

std::string escapedAddress(std::string_view address) {
    std::string escaped;
    size_t runStart = 0;
    for (size_t i = 0; i < address.size(); ++i) {
        if (!isEscapeAt(address, i)) continue;
        escaped += foundation::addPercentEscapes(address.substr(runStart, i - runStart), foundation::EscapeSetKind::UrlIllegal);
        escaped += address.substr(i, 3);
        // Each run between kept escapes is escaped on its own, the three escape characters are
        // copied as they are, and i then jumps past them.
        runStart = i + 3;
        i += 2;
    }
    escaped += foundation::addPercentEscapes(address.substr(runStart), foundation::EscapeSetKind::UrlIllegal);
    return escaped;
}

std::string cacheName(std::string_view escaped) {
    std::string name;
    for (char c : escaped)
        if (c != '/' && c != '.' && c != ':') name.push_back(c);
    // With the 15-byte prefix and 4-byte suffix, a name over 236 bytes is replaced by its hex
    // SHA-256.
    if (kPrefix.size() + name.size() + kSuffix.size() > kMaxFileNameBytes)
        return crypto::hexDigest(crypto::DigestKind::Sha256, name);
    return name;
}

std::string cacheFileName(std::string_view name) { return std::string(kPrefix) + std::string(name) + std::string(kSuffix); }

std::optional<std::filesystem::path> fileNamed(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return folder() / std::string(name);
}

std::vector<uint8_t> withPictureSize(std::vector<uint8_t> png, PictureSize picture) {
    if (!startsAsPng(png)) return png;
    std::vector<uint8_t> chunk;
    // 24 bytes: length 8, the type, width and height as big-endian words, and a CRC over the 12
    // bytes of type and data.
    putBe32(chunk, 8);
    chunk.insert(chunk.end(), kPictureSizeChunk, kPictureSizeChunk + 4);
    putBe32(chunk, picture.width);
    putBe32(chunk, picture.height);
    putBe32(chunk, chunkCrc(chunk.data() + 4, 12));
    // Inserted at byte 33, right after IHDR and so before any image data, where pictureSizeOf
    // stops looking.
    png.insert(png.begin() + kSignatureBytes + kHeaderChunkBytes, chunk.begin(), chunk.end());
    return png;
}

std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> png) {
    if (!startsAsPng(png)) return std::nullopt;
    // The chunks before the image data, each checked to lie within the bytes.
    for (size_t at = kSignatureBytes; png.size() - at >= kChunkFrameBytes;) {
        const uint32_t length = be32(&png[at]);
        // The length is compared with the bytes left after the frame, so a huge stated length
        // cannot push at past the end or wrap it.
        if (length > png.size() - at - kChunkFrameBytes) return std::nullopt;
        const uint8_t* type = &png[at + 4];
        if (std::memcmp(type, "IDAT", 4) == 0) return std::nullopt;
        if (std::memcmp(type, kPictureSizeChunk, 4) == 0) {
            // A chunk of the right type but with a wrong length or CRC counts as damaged and gives
            // nothing.
            if (length != 8 || be32(type + 4 + length) != chunkCrc(type, 4 + length)) return std::nullopt;
            return PictureSize{be32(type + 4), be32(type + 8)};
        }
        at += kChunkFrameBytes + length;
    }
    return std::nullopt;
}

}  // namespace shell::local_image_files
