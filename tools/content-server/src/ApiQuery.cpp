/*
 * Splits a request's query string into call number, token and json parameter: parseApiQuery cuts
 * the json part off first, walks the remaining '&'-separated pairs, and percent-decodes values
 * with percentDecode.
 */
#include "ApiQuery.h"

#include <charconv>

namespace content_server {
namespace {

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text must be a decimal int: a '+', blanks, trailing characters or a value outside int
// range give nothing.
std::optional<int> parseCall(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%E4" becomes byte 0xE4; "%zz" and a '%' without two characters after it are copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<ApiQuery> parseApiQuery(std::string_view query, std::string& error) {
    std::string_view head = query;
    std::string_view rawJson;
    bool hasJson = false;
    // A query starting with "json=" has no other pairs read, so it ends without a call.
    if (query.starts_with("json=")) {
        head = {};
        rawJson = query.substr(5);
        hasJson = true;
    } else if (const size_t at = query.find("&json="); at != std::string_view::npos) {
        head = query.substr(0, at);
        rawJson = query.substr(at + 6);
        hasJson = true;
    }

    ApiQuery result;
    std::optional<int> call;
    while (!head.empty()) {
        const size_t amp = head.find('&');
        const std::string_view pair = head.substr(0, amp);
        head = amp == std::string_view::npos ? std::string_view{} : head.substr(amp + 1);
        if (pair.empty()) continue;   // "call=902&&token=..."
        const size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        // Keys are compared undecoded; a pair without '=' has an empty value.
        const std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        // A repeated key keeps its last value, so a later non-numeric call clears an earlier valid
        // one.
        if (key == "call") call = parseCall(value);
        else if (key == "token") result.token = value;
    }
    if (!call) {
        error = "the query has no numeric \"call\"";
        return std::nullopt;
    }
    result.call = *call;
    result.json = hasJson ? percentDecode(rawJson) : std::string();
    if (result.json.empty() || result.json == "(null)") result.json = "{}";
    return result;
}

}  // namespace content_server
