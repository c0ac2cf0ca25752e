// UTF-8 decoding follows ICU's macros, which replace each maximal ill-formed
// subpart, so every helper here sees the same characters.
#include "foundation/Utf.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace foundation::utf {
namespace {

// Code point written in place of each maximal ill-formed UTF-8 subpart, and of each unpaired
// surrogate in fromUtf16.
constexpr UChar32 kReplacement = 0xFFFD;

// Calls visit(codePoint, byteOffset) for each character; ill-formed parts
// arrive as U+FFFD.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's macros are inline and work with 64-bit indices.
    const int64_t length = static_cast<int64_t>(text.size());
    int64_t i = 0;
    while (i < length) {
        const int64_t offset = i;
        UChar32 c;
        // U8_NEXT moves i past one whole character or one maximal ill-formed subpart, giving a
        // negative c for the latter, so the loop always advances; offset still holds where that
        // character began.
        U8_NEXT(bytes, i, length, c);
        visit(c < 0 ? kReplacement : c, static_cast<std::size_t>(offset));
    }
}

void appendUtf8(std::string& out, UChar32 c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);   // c is always a scalar value here
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

icu::UnicodeString toUnicodeString(std::string_view utf8) {
    // Decoding goes through toUtf16, so ICU sees the same replacement characters as every other
    // helper here.
    const std::u16string units = toUtf16(utf8);
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

std::string toUtf8(const icu::UnicodeString& text) {
    return fromUtf16(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    // A code point above U+FFFF counts 2 units and any other counts 1, so "é" (2 bytes) adds 1 and
    // a 4-byte emoji adds 2; an ill-formed subpart counts as its one U+FFFD.
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t) { units += U16_LENGTH(c); });
    return units;
}

std::string utf16Substring(std::string_view utf8, std::size_t start, std::size_t length) {
    const std::size_t total = utf16Length(utf8);
    // Both bounds are clamped to the total: with total 5, start 7 becomes 5 and gives an empty
    // result, and start 2 with length 10 gives end 5.
    start = std::min(start, total);
    const std::size_t end = start + std::min(length, total - start);

    // Each bound maps to the byte offset of the character holding that unit,
    // which moves a bound inside a pair back to the pair's start.
    std::size_t beginByte = utf8.size();
    std::size_t endByte = utf8.size();
    bool beginFound = false;
    bool endFound = false;
    std::size_t unit = 0;
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t offset) {
        unit += U16_LENGTH(c);
        // Once unit counts this character's units, start < unit means the start unit lies inside
        // it. For "a😀b" with start 2 (the trail surrogate), unit is 1 after "a", so 2 < 1 fails;
        // it is 3 after the emoji, so beginByte becomes 1, the emoji's first byte.
        if (!beginFound && start < unit) {
            beginByte = offset;
            beginFound = true;
        }
        // When end equals the total, no character satisfies this, so endByte stays at the end of
        // the text.
        if (!endFound && end < unit) {
            endByte = offset;
            endFound = true;
        }
    });
    // The slice may keep ill-formed bytes, which are rewritten as the U+FFFD characters that were
    // counted.
    return sanitized(utf8.substr(beginByte, endByte - beginByte));
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Each character or ill-formed subpart takes at least as many bytes as UTF-16 units, so the
    // byte count is enough.
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t) {
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<char16_t>(c));
            return;
        }
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    });
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    const int64_t length = static_cast<int64_t>(utf16.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, length, c);
        // U16_NEXT returns a lone surrogate as itself; replacing it keeps appendUtf8's input a
        // scalar value.
        appendUtf8(out, U_IS_SURROGATE(c) ? kReplacement : c);
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t length = static_cast<int64_t>(bytes.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string sanitized(std::string_view bytes) {
    // Well-formed input is copied unchanged, without re-encoding.
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    forEachCodePoint(bytes, [&](UChar32 c, std::size_t) { appendUtf8(out, c); });
    return out;
}

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each byte becomes the code point of the same value, so bytes 0x80 and above take two UTF-8
    // bytes.
    for (const char byte : bytes) appendUtf8(out, static_cast<uint8_t>(byte));
    return out;
}

std::optional<std::string> toLatin1(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    bool representable = true;
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t) {
        // Any code point above U+00FF makes the whole result nullopt, though the loop still runs
        // to the end.
        if (c > 0xFF) representable = false;
        out.push_back(static_cast<char>(static_cast<uint8_t>(c)));
    });
    if (!representable) return std::nullopt;
    return out;
}

std::string lowercased(std::string_view utf8) {
    // The root locale gives language-neutral case mapping. The result's length may differ from the
    // input's.
    return toUtf8(toUnicodeString(utf8).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view utf8) {
    return toUtf8(toUnicodeString(utf8).toUpper(icu::Locale::getRoot()));
}

}  // namespace foundation::utf
