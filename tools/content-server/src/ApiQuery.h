// Reads the query of a "mobile.json" request: call number, token and the raw json parameter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace content_server {

struct ApiQuery {
    int call = 0;
    std::string token;
    std::string json;   // decoded; "(null)" and an empty value read as "{}"
};

// Percent-decodes text; "+" stays "+" (the client sends it raw), a malformed "%" stays as is.
std::string percentDecode(std::string_view text);

// The json value is everything after the first "&json=" (or a leading "json="), so raw "&", "="
// and "+" inside it survive; a fully escaped value decodes the same. Empty parameters ("&&token")
// are skipped. Empty when there is no numeric call.
std::optional<ApiQuery> parseApiQuery(std::string_view query, std::string& error);

}  // namespace content_server
