// Reading request targets: the query, percent-decoded, and the URL inside a proxy request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace map_server {

std::string percentDecode(std::string_view text);
// "a=1&b=x%2Cy" -> {a: 1, b: x,y}; a name without "=" maps to "".
std::map<std::string, std::string> parseQuery(std::string_view query);
// Splits a target into path and raw query.
std::pair<std::string, std::string> splitTarget(const std::string& target);
// "a,b,,c" -> {a, b, "", c}; an empty text has no items.
std::vector<std::string> splitList(const std::string& text);
// A decimal unsigned 32-bit number, or 0 for anything else.
uint32_t decimalOrZero(const std::string& text);
// The path and query of an absolute URL ("http://host:port/p?q" -> "/p?q"); nullopt when it
// is not one.
std::optional<std::string> targetOfUrl(const std::string& url);

}  // namespace map_server
