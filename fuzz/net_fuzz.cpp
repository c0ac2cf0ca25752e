// The request library's small readers of server text: Set-Cookie values, dates of replies
// (Date, Expires, cookie expiry), and a Content-Type with its charset and the body decoded
// by it. A cookie is only ever for the host that set it or a domain above it (an address has
// none), dates are finite, and decoded text is UTF-8.
//
// Input: a byte that picks the reader (modulo 3: 0 Set-Cookie, 1 dates, 2 Content-Type), then
// lines. Set-Cookie: the URL of the answer, then one value a line. Dates: a date, then a
// Cache-Control value and an Expires value. Content-Type: the value, then the body.
#include <arpa/inet.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <foundation/Utf.h>

#include "PickedReader.h"
#include "net/request/Cookie.h"
#include "net/request/RequestHelpers.h"

namespace {

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (;;) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isAddress(const std::string& text) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// The host itself, or a name below the domain; an address only covers itself.
bool covers(const std::string& domain, const std::string& host) {
    if (host == domain) return true;
    return !isAddress(host) && !isAddress(domain) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

void readCookies(std::string_view text) {
    const std::vector<std::string> lines = linesOf(text);
    const auto url = foundation::Url::parse(lines[0]);
    if (!url) return;
    const foundation::Date now(1.7e9);
    const std::vector<std::string> values(lines.begin() + 1, lines.end());
    const std::vector<net::Cookie> cookies = net::cookiesFromSetCookieValues(values, *url, now);
    const std::string host = lowered(url->host());
    for (const net::Cookie& cookie : cookies) {
        if (cookie.name.empty() || cookie.path.empty() || cookie.path[0] != '/') std::abort();
        if (cookie.hostOnly ? cookie.domain != host : !covers(cookie.domain, host)) std::abort();
        if (cookie.expires && std::isnan(cookie.expires->secondsSince1970())) std::abort();
    }
    net::CookieStorage storage;
    storage.setCookies(cookies, now);
    for (const net::Cookie& cookie : storage.cookiesForURL(*url, now))
        if (cookie.expires && *cookie.expires <= now) std::abort();
}

void readDates(std::string_view text) {
    const std::vector<std::string> lines = linesOf(text);
    if (auto date = net::dateFromRFC1123String(lines[0]); date && !std::isfinite(date->secondsSince1970())) std::abort();
    net::HeaderMap headers;
    if (lines.size() > 1) headers["Cache-Control"] = lines[1];
    if (lines.size() > 2) headers["Expires"] = lines[2];
    const foundation::Date now(1.7e9);
    if (auto expiry = net::expiryDateFromHeaders(headers, 0, now); expiry && std::isnan(expiry->secondsSince1970()))
        std::abort();
}

void readContentType(std::string_view text) {
    const size_t end = text.find('\n');
    std::optional<std::string> mimeType;
    std::string encoding;
    net::parseMimeTypeAndResponseEncoding(mimeType, encoding, std::string(text.substr(0, end)));
    if (!mimeType) std::abort();
    const std::string_view body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto decoded =
        net::decodeText(net::ByteView(reinterpret_cast<const uint8_t*>(body.data()), body.size()), encoding);
    if (decoded && !foundation::utf::isValidUtf8(*decoded)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::runPickedReader(data, size, {readCookies, readDates, readContentType});
    return 0;
}
