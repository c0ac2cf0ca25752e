// Small pieces of reading header text: optional whitespace and names in any case.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace stand_in {

// Without the spaces and tabs around it (a field's optional whitespace).
inline std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

inline std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether text begins with prefix, given in lower case, in any case.
inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowered(text.substr(0, prefix.size())) == prefix;
}

}  // namespace stand_in
