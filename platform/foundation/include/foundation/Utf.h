// Text helpers for UTF-8 strings measured the way the phone platform measures
// text: in UTF-16 code units. Also ISO Latin-1 conversions and case mapping.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation::utf {

// Every function here accepts any bytes. An ill-formed UTF-8 sequence reads
// as one U+FFFD per maximal ill-formed subpart (the Unicode recommendation),
// so lengths and conversions agree with each other.

// Number of UTF-16 code units of the text: 1 per BMP character, 2 per
// character beyond U+FFFF.
std::size_t utf16Length(std::string_view utf8);

// The characters covering UTF-16 units [start, start + length), as UTF-8.
// Out-of-range bounds are clamped. A bound that falls between the two halves
// of a surrogate pair moves back to the start of that pair, so a character is
// never split and substring(0, n) + substring(n, rest) is the whole text.
std::string utf16Substring(std::string_view utf8, std::size_t start, std::size_t length);

std::u16string toUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// Strict check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Ill-formed input made well-formed (ill-formed parts become U+FFFD).
std::string sanitized(std::string_view bytes);

// Each byte is the character of the same number (U+0000..U+00FF).
std::string fromLatin1(std::string_view bytes);

// Empty when the text holds a character above U+00FF or is not valid UTF-8.
std::optional<std::string> toLatin1(std::string_view utf8);

// Full Unicode case mapping, independent of the user's locale.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

}  // namespace foundation::utf
