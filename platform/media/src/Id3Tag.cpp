/*
 * Reads back-to-back ID3 tags from the start of a buffer and turns each frame into a metadata
 * item, all stamped with the one time given. For each tag, parseId3Tags reads the header and its
 * sync-safe size, steps over any footer and the extended header, and undoes unsynchronisation for
 * the whole tag in version 3. readFrames then walks the frame headers and hands each payload to
 * frameValue. Text frames are decoded through takeString and decodeText, an encapsulated object
 * with a JSON type becomes a Value tree of bounded depth, and every other frame is kept as raw
 * bytes.
 */
#include "Id3Tag.h"

#include <foundation/Utf.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr int kMaxJsonDepth = 64;

// Needs at least four bytes. Each byte gives 7 bits, and a byte with its top bit set makes the
// size invalid; 00 00 02 01 gives 2 << 7 | 1 = 257.
std::optional<uint32_t> syncSafe(std::span<const uint8_t> b) {
    uint32_t value = 0;
    for (uint8_t byte : b.first(4)) {
        if (byte & 0x80) return std::nullopt;
        value = value << 7 | byte;
    }
    return value;
}

// Needs at least four bytes, as syncSafe does; every caller passes a span of at least that length.
uint32_t bigEndian32(std::span<const uint8_t> b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 pair loses its 0x00.
std::vector<uint8_t> resynchronised(std::span<const uint8_t> b) {
    std::vector<uint8_t> out;
    out.reserve(b.size());
    // FF 00 00 becomes FF 00: only the first zero after each FF is dropped, and an FF at the very
    // end is kept.
    for (size_t i = 0; i < b.size(); ++i) {
        out.push_back(b[i]);
        if (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] == 0x00) ++i;
    }
    return out;
}

// Text frames name their encoding in their first byte.
enum class TextEncoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

bool isWide(TextEncoding e) { return e == TextEncoding::Utf16 || e == TextEncoding::Utf16BigEndian; }

std::string decodeText(std::span<const uint8_t> b, TextEncoding encoding) {
    const std::string_view raw(reinterpret_cast<const char*>(b.data()), b.size());
    switch (encoding) {
        case TextEncoding::Latin1: return foundation::utf::fromLatin1(raw);
        case TextEncoding::Utf8: return foundation::utf::sanitized(raw);
        case TextEncoding::Utf16:
        case TextEncoding::Utf16BigEndian: break;
    }
    // A byte order mark is honoured only for encoding 1. Encoding 1 without a mark is read
    // little-endian, and encoding 2 is always read big-endian.
    bool bigEndianOrder = encoding == TextEncoding::Utf16BigEndian;
    size_t i = 0;
    if (encoding == TextEncoding::Utf16 && b.size() >= 2) {
        if (b[0] == 0xFF && b[1] == 0xFE) i = 2;
        else if (b[0] == 0xFE && b[1] == 0xFF) i = 2, bigEndianOrder = true;
    }
    std::u16string units;
    // An odd last byte cannot form a unit and is dropped.
    for (; i + 1 < b.size(); i += 2)
        units.push_back(bigEndianOrder ? char16_t(b[i] << 8 | b[i + 1]) : char16_t(b[i + 1] << 8 | b[i]));
    return foundation::utf::fromUtf16(units);
}

// Splits off one terminated string of the encoding; the rest follows the terminator (or is empty
// when none is found, the string then running to the end).
std::string takeString(std::span<const uint8_t>& b, TextEncoding encoding) {
    // In wide encodings the terminator is two zero bytes at an even offset; "ab\0cd" in Latin-1
    // returns "ab" and leaves "cd" in b.
    const size_t step = isWide(encoding) ? 2 : 1;
    size_t end = 0;
    while (end + step <= b.size() && !(b[end] == 0 && (step == 1 || b[end + 1] == 0))) end += step;
    std::string text = decodeText(b.first(end), encoding);
    // With no terminator, b is emptied, so later takeString calls on it return empty strings.
    b = end + step <= b.size() ? b.subspan(end + step) : std::span<const uint8_t>();
    return text;
}

std::string bytesOf(std::span<const uint8_t> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

std::optional<foundation::Value> valueOfJson(const nlohmann::json& json, int depth) {
    // Too deep a tree fails the whole conversion, and the caller then keeps the bytes as they are.
    if (depth > kMaxJsonDepth) return std::nullopt;
    switch (json.type()) {
        case nlohmann::json::value_t::null: return foundation::Value();
        case nlohmann::json::value_t::boolean: return foundation::Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer: return foundation::Value(json.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: return foundation::Value(json.get<uint64_t>());
        case nlohmann::json::value_t::number_float: return foundation::Value(json.get<double>());
        case nlohmann::json::value_t::string: return foundation::Value(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            foundation::ValueArray items;
            for (const auto& item : json) {
                auto value = valueOfJson(item, depth + 1);
                if (!value) return std::nullopt;
                items.push_back(std::move(*value));
            }
            return foundation::Value(std::move(items));
        }
        case nlohmann::json::value_t::object: {
            foundation::ValueDictionary members;
            for (const auto& [key, item] : json.items()) {
                auto value = valueOfJson(item, depth + 1);
                if (!value) return std::nullopt;
                members.set(key, std::move(*value));
            }
            return foundation::Value(std::move(members));
        }
        // Binary and discarded values have no Value form.
        default: return std::nullopt;
    }
}

// A general encapsulated object: encoding, MIME type, file name, description, then the object.
foundation::Value encapsulatedObject(std::span<const uint8_t> b) {
    if (b.empty()) return foundation::Value();
    const auto encoding = static_cast<TextEncoding>(b[0]);
    // With an unknown encoding byte, the whole payload, that byte included, is kept as bytes.
    if (b[0] > 3) return bytesOf(b);
    b = b.subspan(1);
    // The MIME type is always Latin-1, ended by one zero byte, whatever the frame's encoding.
    const std::string mime = takeString(b, TextEncoding::Latin1);
    takeString(b, encoding);   // file name
    takeString(b, encoding);   // content description
    if (mime == "application/json") {
        // With exceptions off, bad JSON yields a discarded value instead of throwing.
        const auto json = nlohmann::json::parse(b.begin(), b.end(), nullptr, false);
        if (!json.is_discarded())
            if (auto value = valueOfJson(json, 0)) return std::move(*value);
    }
    // Reached when the type is not JSON, the JSON is invalid or it is too deep; only the object
    // bytes after the three strings are kept.
    return bytesOf(b);
}

foundation::Value frameValue(std::string_view id, std::span<const uint8_t> b) {
    if (id == kMetadataID3KeyGeneralEncapsulatedObject) return encapsulatedObject(b);
    if (id == "PRIV") {
        takeString(b, TextEncoding::Latin1);   // owner
        return bytesOf(b);
    }
    // Text frames are those whose id starts with 'T'. Only the first string is returned, so any
    // further values separated by terminators are not.
    if (!id.starts_with('T') || b.empty() || b[0] > 3) return bytesOf(b);
    const auto encoding = static_cast<TextEncoding>(b[0]);
    b = b.subspan(1);
    // TXXX starts with a description string, which is dropped before its value is read.
    if (id == "TXXX") takeString(b, encoding);   // description
    return takeString(b, encoding);
}

bool isFrameId(std::span<const uint8_t> b) {
    for (uint8_t c : b.first(4))
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The frames of one tag body (after the header and any extended header).
// Version 4 marks unsynchronisation per frame (or for all of them in the tag header) and counts
// frame sizes before undoing it; version 3 undoes it for the whole tag first.
void readFrames(std::span<const uint8_t> body, int version, bool allUnsynchronised, double time, MetadataItems& items) {
    while (body.size() >= kHeaderSize && isFrameId(body)) {
        const std::string id(reinterpret_cast<const char*>(body.data()), 4);
        const std::optional<uint32_t> size = version == 4 ? syncSafe(body.subspan(4)) : bigEndian32(body.subspan(4));
        const uint8_t format = body[9];
        // The size is checked against what is left, so the subspan below stays in bounds. A frame
        // that runs past the body ends the tag, and frames after it are not read.
        if (!size || *size > body.size() - kHeaderSize) return;
        std::span<const uint8_t> data = body.subspan(kHeaderSize, *size);
        // The body moves past the frame before its flags are read, so each continue below skips
        // the frame cleanly.
        body = body.subspan(kHeaderSize + *size);

        // Holds the resynchronised bytes that data points into; it lives until the item is pushed
        // at the end of this pass.
        std::vector<uint8_t> plain;
        if (version == 4) {
            if (format & 0x0C) continue;   // compressed or encrypted
            // Each prefix is skipped only as far as the payload reaches, so a short frame becomes
            // empty and is not overrun. The order matters: the group byte comes first, then the
            // data length, and resynchronisation comes last.
            if (format & 0x40) data = data.subspan(std::min<size_t>(1, data.size()));   // group
            if (format & 0x01) data = data.subspan(std::min<size_t>(4, data.size()));   // data length
            if ((format & 0x02) || allUnsynchronised) {
                plain = resynchronised(data);
                data = plain;
            }
        } else {
            if (format & 0xC0) continue;   // compressed or encrypted
            // One leading byte is skipped, as the group byte is in version 4.
            if (format & 0x20) data = data.subspan(std::min<size_t>(1, data.size()));
        }
        items.push_back({kMetadataKeySpaceID3, id, frameValue(id, data), time});
    }
}

}  // namespace

MetadataItems parseId3Tags(std::span<const uint8_t> bytes, double time) {
    MetadataItems items;
    // Reading goes on only while the buffer starts with a full header that begins with "ID3".
    while (bytes.size() >= kHeaderSize && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        const int version = bytes[3];
        const uint8_t flags = bytes[5];
        // This size does not count the 10-byte header, and it counts the footer only through the
        // flag below.
        const std::optional<uint32_t> size = syncSafe(bytes.subspan(6));
        if (!size || *size > bytes.size() - kHeaderSize) break;
        std::span<const uint8_t> body = bytes.subspan(kHeaderSize, *size);
        const size_t footer = version == 4 && (flags & 0x10) ? kHeaderSize : 0;
        // A version 4 tag of size 100 with a footer moves the buffer on by 10 + 100 + 10 = 120
        // bytes. The footer is clamped to what remains.
        bytes = bytes.subspan(kHeaderSize + *size);
        bytes = bytes.subspan(std::min(footer, bytes.size()));
        // A tag of another version is stepped over by its size and is not read.
        if (version != 3 && version != 4) continue;

        std::vector<uint8_t> plain;
        // Version 4 passes the tag's flag to readFrames instead, since there frame sizes are
        // counted before resynchronisation.
        if ((flags & 0x80) && version == 3) {
            plain = resynchronised(body);
            body = plain;
        }
        if (flags & 0x40) {   // extended header: skipped
            if (body.size() < 4) break;
            std::optional<uint64_t> extended;   // v2.4 counts the size field itself, v2.3 does not
            if (version == 4) {
                if (const auto s = syncSafe(body)) extended = *s;
            } else {
                // In version 3, an extended size of 6 skips 10 bytes.
                extended = uint64_t{bigEndian32(body)} + 4;
            }
            // A bad extended header ends all reading, so tags after it are not read either.
            if (!extended || *extended > body.size()) break;
            body = body.subspan(*extended);
        }
        readFrames(body, version, version == 4 && (flags & 0x80), time, items);
    }
    return items;
}

}  // namespace media
