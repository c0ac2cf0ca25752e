/*
 * Reads request targets by hand: the target is split at the first '?', percent escapes are decoded
 * leniently, the query becomes a name-to-value map, and the path and query are taken out of an
 * absolute URL for the proxy.
 */
#include "RequestTarget.h"

#include <charconv>
#include <sstream>

namespace map_server {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A malformed escape is copied as it is ("%zz" stays "%zz"), and '+' is not turned into a
        // space.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (!pair.empty()) {
            const std::string name = percentDecode(pair.substr(0, eq));
            // Decoding comes after splitting, so %26 stays inside a value. A repeated name keeps
            // its last value ("a=1&a=2" gives a=2), and empty pairs are skipped.
            params[name] = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    // getline gives no trailing empty item, so "a," yields only "a".
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

uint32_t decimalOrZero(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A sign, leading space, overflow or trailing text all give 0 ("12x" gives 0).
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::pair<std::string, std::string> splitTarget(const std::string& target) {
    const size_t mark = target.find('?');
    if (mark == std::string::npos) return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

std::optional<std::string> targetOfUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const size_t slash = url.find('/', scheme + 3);
    const size_t mark = url.find('?', scheme + 3);
    if (slash == std::string::npos && mark == std::string::npos) return std::string("/");
    if (slash == std::string::npos || (mark != std::string::npos && mark < slash)) return "/" + url.substr(mark);
    return url.substr(slash);
}

}  // namespace map_server
