// The flat XML property list the SDK configuration is kept in: one dictionary whose values
// are numbers or texts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sdk {

// <real> and <integer> read as numbers, <string> as text.
using PropertyValue = std::variant<double, std::string>;
using PropertyDictionary = std::map<std::string, PropertyValue>;

// The document, UTF-8, with numbers written as <real> and texts escaped.
std::string WritePropertyList(const PropertyDictionary& dictionary);
// Nothing when the text is not one such dictionary (another value kind, a broken tag, a key
// without a value).
std::optional<PropertyDictionary> ReadPropertyList(std::string_view text);
// A number as it stands; the leading decimal number of a text, 0 when it has none.
float PropertyFloatValue(const PropertyValue& value);

}  // namespace sdk
