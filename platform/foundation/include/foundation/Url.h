// A URL or relative reference (RFC 3986): parsing, its parts, and resolution
// of a reference against a base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Immutable value. parse() refuses text that is not a URI reference: a
// character that must be escaped (space, non-ASCII, " < > \ ^ ` { | }), a "%"
// without two hex digits, "[" or "]" outside an IP-literal host, a bad scheme
// or a port that is not a number up to 65535. Parts are kept as written
// (escapes included) unless an accessor says otherwise.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // RFC 3986 section 5.2 (strict: a reference with the base's scheme is
    // still taken as absolute). Empty when base is not an absolute URL or
    // either text does not parse.
    static std::optional<Url> resolve(std::string_view base, std::string_view reference);
    std::optional<Url> resolved(const Url& reference) const;

    // The whole URL, recomposed from its parts (RFC 3986 section 5.3).
    const std::string& text() const { return text_; }

    bool isAbsolute() const { return !scheme_.empty(); }
    const std::string& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    const std::string& authority() const { return authority_; }
    // User and password with their escapes removed (kept raw when they do
    // not decode to UTF-8); empty when absent.
    std::string user() const;
    std::string password() const;
    // Without the brackets of an IPv6 literal.
    const std::string& host() const { return host_; }
    std::optional<uint16_t> port() const { return port_; }
    const std::string& path() const { return path_; }
    bool hasQuery() const { return hasQuery_; }
    const std::string& query() const { return query_; }
    bool hasFragment() const { return hasFragment_; }
    const std::string& fragment() const { return fragment_; }
    // Text after the last "." of the last path segment, unescaped; empty when
    // the segment has no "." or only a leading one (".profile").
    std::string pathExtension() const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;
    bool parseAuthority();
    void recompose();

    std::string text_;
    std::string scheme_;
    bool hasAuthority_ = false;
    std::string authority_;
    std::string userInfo_;
    bool hasUserInfo_ = false;
    std::string host_;
    std::optional<uint16_t> port_;
    std::string path_;
    bool hasQuery_ = false;
    std::string query_;
    bool hasFragment_ = false;
    std::string fragment_;
};

}  // namespace foundation
