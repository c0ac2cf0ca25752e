// Percent-escaping of UTF-8 text for URLs, in the two flavours the request
// code uses, and the reverse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

enum class EscapeSetKind {
    // Escapes only what may never stand in a URL: controls, space, non-ASCII
    // bytes and " # % < > [ \ ] ^ ` { | }. Reserved delimiters such as
    // & = + : , / ? stay raw, so a whole query string keeps its shape.
    UrlIllegal,
    // UrlIllegal plus the reserved characters : / ? # [ ] @ ! $ & ' ( ) * + , ; =
    // and ~ (form keys and values): only letters, digits and - . _ stay raw.
    FormComponent,
};

// Each byte to escape becomes "%" and two upper-case hex digits. The input is
// taken byte by byte, so ill-formed UTF-8 is escaped rather than rejected.
std::string addPercentEscapes(std::string_view text, EscapeSetKind kind);

// Empty when a "%" is not followed by two hex digits or the decoded bytes
// are not valid UTF-8.
std::optional<std::string> removePercentEscapes(std::string_view text);

// True for the characters UrlIllegal leaves raw (letters, digits and
// ! $ & ' ( ) * + , - . / : ; = ? @ _ ~).
bool isUrlLegalCharacter(char c);

}  // namespace foundation
