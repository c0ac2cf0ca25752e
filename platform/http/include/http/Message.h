// HTTP/1.1 messages as the request library builds and reads them: an ordered
// header list with case-insensitive lookup, a request head that serialises
// itself, and the response head that the parser fills in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Header fields in arrival (or insertion) order. Lookup ignores letter case;
// set() replaces the first field of that name and drops later duplicates.
class HeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    void set(std::string_view name, std::string_view value);
    // Keeps an existing field of the same name: repeated response fields such
    // as Set-Cookie arrive this way.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    std::optional<std::string> get(std::string_view name) const;
    // Every value of the name, in order (Set-Cookie may repeat).
    std::vector<std::string> getAll(std::string_view name) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }
    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

private:
    std::vector<Field> fields_;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Where a request goes: scheme ("http" or "https"), host and port (0 = the
// scheme's default), and the request target (path and query, "/" at least).
struct Target {
    std::string scheme;
    std::string host;
    uint16_t port = 0;
    std::string pathAndQuery = "/";

    uint16_t effectivePort() const;
    bool isSecure() const;
    // "host" or "host:port" as the Host header wants it (IPv6 literals bracketed).
    std::string hostHeader() const;
};

// A request head. Headers are sent as given; Host is added when absent and
// Content-Length / Transfer-Encoding are decided by the stream from the body.
class RequestMessage {
public:
    RequestMessage(std::string method, Target target, bool httpVersionOne = false)
        : method_(std::move(method)), target_(std::move(target)), httpVersionOne_(httpVersionOne) {}

    const std::string& method() const { return method_; }
    const Target& target() const { return target_; }
    bool isHttpVersionOne() const { return httpVersionOne_; }
    HeaderFields& headers() { return headers_; }
    const HeaderFields& headers() const { return headers_; }

    // The head as bytes. A request through a plain HTTP proxy names the
    // absolute URL in its request line.
    std::string serializeHead(bool absoluteForm) const;

private:
    std::string method_;
    Target target_;
    bool httpVersionOne_;
    HeaderFields headers_;
};

// The head of a response, complete once the blank line has been read.
struct ResponseHead {
    int statusCode = 0;
    std::string statusLine;   // "HTTP/1.1 404 Not Found"
    int versionMajor = 1;
    int versionMinor = 1;
    HeaderFields headers;

    bool isHttpVersionOne() const { return versionMajor == 1 && versionMinor == 0; }
};

}  // namespace http
