/*
 * Percent-encodes and percent-decodes text byte by byte. Encoding keeps a per-kind set of ASCII
 * characters and writes every other byte as '%' followed by two uppercase hex digits. Decoding
 * turns each %XY back into its byte, and rejects truncated or non-hex escapes as well as results
 * that are not valid UTF-8.
 */
#include "foundation/PercentEscapes.h"

#include <cstdint>

#include "foundation/Utf.h"

namespace foundation {
namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool staysRaw(char c, EscapeSetKind kind) {
    // The form set keeps only letters, digits, '-', '.' and '_'. For example, a space (0x20)
    // becomes %20 and '/' (0x2F) becomes %2F.
    if (kind == EscapeSetKind::FormComponent)
        return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_';
    return isUrlLegalCharacter(c);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool isUrlLegalCharacter(char c) {
    if (isAsciiAlphanumeric(c)) return true;
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
    case ',': case '-': case '.': case '/': case ':': case ';': case '=': case '?':
    case '@': case '_': case '~':
        return true;
    default:
        return false;
    }
}

std::string addPercentEscapes(std::string_view text, EscapeSetKind kind) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (staysRaw(c, kind)) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<uint8_t>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

std::optional<std::string> removePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Fewer than three characters left means a truncated escape, such as a trailing "%4".
        if (text.size() - i < 3) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high << 4 | low));
        // Skips the two hex digits; the loop's own increment moves past the '%'.
        i += 2;
    }
    if (!utf::isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace foundation
