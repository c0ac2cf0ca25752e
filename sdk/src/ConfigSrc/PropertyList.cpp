/*
 * Writes and reads a flat XML property list by hand. A Scanner walks the text past fixed tags
 * without general XML parsing, readValue takes the one value after each key, and the two entity
 * helpers map the five predefined XML entities in each direction. Writing emits every number as
 * <real>, so integers read back as doubles.
 */
#include "ConfigSrc/PropertyList.h"

#include <cstdio>
#include <cstdlib>

namespace sdk {
namespace {

// Each row pairs an entity with its one-character plain text; both helpers use the same five rows.
constexpr std::string_view kEntities[][2] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};

// Works character by character, so each character is escaped at most once: "a<b & c" becomes
// "a&lt;b &amp; c".
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool replaced = false;
        for (const auto& [entity, plain] : kEntities)
            if (c == plain[0]) {
                out += entity;
                replaced = true;
                break;
            }
        if (!replaced) out += c;
    }
    return out;
}

// Plain text of element content; nothing for an entity this reader does not know.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool known = false;
        for (const auto& [entity, plain] : kEntities)
            if (text.substr(i, entity.size()) == entity) {
                out += plain;
                i += entity.size();
                known = true;
                break;
            }
        // Any other ampersand, such as a numeric reference like &#38;, makes the whole content
        // unreadable.
        if (!known) return std::nullopt;
    }
    return out;
}

// Reads the document's elements one after another, skipping white space between them.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Moves past `what` (after white space); false when it does not come next.
    bool take(std::string_view what) {
        skipSpace();
        if (text_.substr(position_, what.size()) != what) return false;
        position_ += what.size();
        return true;
    }
    // Moves past the next occurrence of `what`; false when there is none.
    bool skipPast(std::string_view what) {
        const size_t at = text_.find(what, position_);
        if (at == std::string_view::npos) return false;
        position_ = at + what.size();
        return true;
    }
    // The content up to `<` followed by the closing tag of `name`, then past that tag.
    std::optional<std::string> content(std::string_view name) {
        // Content ends at the first '<', so markup inside an element fails; white space around the
        // text is kept in it.
        const size_t end = text_.find('<', position_);
        if (end == std::string_view::npos) return std::nullopt;
        auto text = unescaped(text_.substr(position_, end - position_));
        position_ = end;
        if (!text || !take("</") || !take(name) || !take(">")) return std::nullopt;
        return text;
    }

private:
    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\r' || text_[position_] == '\n'))
            ++position_;
    }

    std::string_view text_;
    size_t position_ = 0;
};

std::optional<PropertyValue> readValue(Scanner& scanner) {
    // An empty string element is tried first, as "<string>" would not match it; an empty <real/>
    // or <integer/> is not accepted.
    if (scanner.take("<string/>")) return PropertyValue(std::string());
    for (const char* kind : {"real", "integer", "string"}) {
        if (!scanner.take(std::string("<") + kind + ">")) continue;
        auto text = scanner.content(kind);
        if (!text) return std::nullopt;
        if (std::string_view(kind) == "string") return PropertyValue(*text);
        char* end = nullptr;
        // The whole text must be a number: "3.5" reads as 3.5, while "3x", trailing white space or
        // an empty element give nothing.
        const double number = std::strtod(text->c_str(), &end);
        if (text->empty() || *end != '\0') return std::nullopt;
        return PropertyValue(number);
    }
    // Any other element, such as <true/> or a nested <dict>, is not a value this reader accepts.
    return std::nullopt;
}

}  // namespace

std::string WritePropertyList(const PropertyDictionary& dictionary) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // std::map iterates keys in sorted order, so the output is ordered by key.
    for (const auto& [key, value] : dictionary) {
        out += "\t<key>" + escaped(key) + "</key>\n";
        if (const double* number = std::get_if<double>(&value)) {
            char text[64];
            // Seventeen significant digits are enough for a double to read back as the same value.
            std::snprintf(text, sizeof text, "%.17g", *number);
            out += std::string("\t<real>") + text + "</real>\n";
        } else {
            out += "\t<string>" + escaped(std::get<std::string>(value)) + "</string>\n";
        }
    }
    return out + "</dict>\n</plist>\n";
}

std::optional<PropertyDictionary> ReadPropertyList(std::string_view text) {
    Scanner scanner(text);
    // Skips the XML declaration and the plist tag's attributes without checking them; nothing
    // after </dict> is checked either.
    if (!scanner.skipPast("<plist") || !scanner.skipPast(">")) return std::nullopt;
    PropertyDictionary dictionary;
    if (scanner.take("<dict/>")) return dictionary;
    if (!scanner.take("<dict>")) return std::nullopt;
    while (!scanner.take("</dict>")) {
        if (!scanner.take("<key>")) return std::nullopt;
        auto key = scanner.content("key");
        if (!key) return std::nullopt;
        auto value = readValue(scanner);
        if (!value) return std::nullopt;
        // A repeated key keeps its last value.
        dictionary[*key] = std::move(*value);
    }
    return dictionary;
}

float PropertyFloatValue(const PropertyValue& value) {
    if (const double* number = std::get_if<double>(&value)) return float(*number);
    // strtof reads the leading number and ignores the rest: "12abc" gives 12, and "abc" gives 0.
    return std::strtof(std::get<std::string>(value).c_str(), nullptr);
}

}  // namespace sdk
