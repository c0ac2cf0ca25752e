// Splitting follows the regular expression of RFC 3986 appendix B; resolution
// is the algorithm of section 5.2, including dot-segment removal.
#include "foundation/Url.h"

#include <cctype>

#include "foundation/PercentEscapes.h"

namespace foundation {
namespace {

bool isSchemeText(std::string_view s) {
    // For example, "svn+ssh" passes, while "1http" fails on its first character.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (const char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Legal characters and well-formed escapes only.
bool isComponentText(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Fewer than two characters after the "%" or a non-hex digit fails; for example, a
            // trailing "%4" or "%zz".
            if (s.size() - i < 3 || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!isUrlLegalCharacter(s[i])) return false;
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            // Leading "../" and "./" are simply dropped from the input.
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Only "/." is removed, which keeps the "/" as the start of what remains.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // For example, "/a/b" in the output with "/../c" left gives "/a" in the output and
            // "/c" as the input, and in the end "/a/c".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto lastSlash = output.rfind('/');
            output.erase(lastSlash == std::string::npos ? 0 : lastSlash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search starts at 1, so a leading "/" stays with its segment: the segment taken
            // is "/name" or "name", up to the next slash.
            const auto next = input.find('/', 1);
            const auto segment = input.substr(0, next);
            output.append(segment);
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const Url& base, std::string_view referencePath) {
    if (base.hasAuthority() && base.path().empty()) return "/" + std::string(referencePath);
    const auto lastSlash = base.path().rfind('/');
    if (lastSlash == std::string::npos) return std::string(referencePath);
    // Everything up to and including the base's last slash is kept; for example, "/a/b" and "c"
    // give "/a/c".
    return base.path().substr(0, lastSlash + 1) + std::string(referencePath);
}

std::string decodedOrRaw(std::string_view text) {
    auto decoded = removePercentEscapes(text);
    // Text whose escapes cannot be decoded is returned as written.
    return decoded ? *decoded : std::string(text);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    std::string_view rest = text;

    // Fragment first: everything after the first "#".
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.hasFragment_ = true;
        url.fragment_ = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        if (!isComponentText(url.fragment_)) return std::nullopt;
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.hasQuery_ = true;
        url.query_ = rest.substr(question + 1);
        rest = rest.substr(0, question);
        if (!isComponentText(url.query_)) return std::nullopt;
    }
    // A scheme is text before a ":" that comes before any "/".
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon < rest.find('/')) {
        url.scheme_ = rest.substr(0, colon);
        if (!isSchemeText(url.scheme_)) return std::nullopt;
        rest = rest.substr(colon + 1);
    }
    // The authority runs up to the next "/", since the query and the fragment are already cut off.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto pathStart = rest.find('/');
        url.hasAuthority_ = true;
        url.authority_ = rest.substr(0, pathStart);
        rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
        if (!url.parseAuthority()) return std::nullopt;
    }
    // Whatever is left is the path, which may be empty.
    url.path_ = rest;
    if (!isComponentText(url.path_)) return std::nullopt;
    url.recompose();
    return url;
}

bool Url::parseAuthority() {
    std::string_view rest = authority_;
    // The last "@" ends the user info.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        hasUserInfo_ = true;
        userInfo_ = rest.substr(0, at);
        rest.remove_prefix(at + 1);
        if (!isComponentText(userInfo_)) return false;
    }
    std::string_view portText;
    // A bracketed host is stored without its brackets; only ":port" or nothing may follow the "]".
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return false;
        host_ = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        if (!rest.empty()) portText = rest.substr(1);
        for (const char c : host_) {
            if (!isHexDigit(c) && c != ':' && c != '.' && !isUrlLegalCharacter(c)) return false;
        }
    } else {
        const auto colon = rest.find(':');
        host_ = rest.substr(0, colon);
        if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
        if (!isComponentText(host_)) return false;
    }
    // Five digits at most means the value cannot overflow 32 bits; "65536" still parses and is
    // then rejected by the range check.
    if (portText.size() > 5) return false;
    // An empty port, as in "host:", is accepted and port_ is left unchanged.
    if (portText.empty()) return true;
    uint32_t port = 0;
    for (const char c : portText) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port > 65535) return false;
    port_ = static_cast<uint16_t>(port);
    return true;
}

// Rebuilds the text from the parts, so a resolved URL reads back with its new path.
void Url::recompose() {
    text_.clear();
    if (!scheme_.empty()) text_ += scheme_ + ":";
    if (hasAuthority_) text_ += "//" + authority_;
    text_ += path_;
    if (hasQuery_) text_ += "?" + query_;
    if (hasFragment_) text_ += "#" + fragment_;
}

std::optional<Url> Url::resolve(std::string_view base, std::string_view reference) {
    const auto baseUrl = parse(base);
    const auto referenceUrl = parse(reference);
    if (!baseUrl || !referenceUrl) return std::nullopt;
    return baseUrl->resolved(*referenceUrl);
}

std::optional<Url> Url::resolved(const Url& reference) const {
    // Resolution needs an absolute base; otherwise nothing is returned.
    if (!isAbsolute()) return std::nullopt;
    Url target = reference;
    // A reference with its own scheme keeps all of its own parts; only its path has its dot
    // segments removed.
    if (!reference.scheme_.empty()) {
        target.path_ = removeDotSegments(reference.path_);
    } else {
        target.scheme_ = scheme_;
        if (!reference.hasAuthority_) {
            target.hasAuthority_ = hasAuthority_;
            target.authority_ = authority_;
            target.hasUserInfo_ = hasUserInfo_;
            target.userInfo_ = userInfo_;
            target.host_ = host_;
            target.port_ = port_;
            // With an empty reference path, the base path is kept, and so is the base query unless
            // the reference has one; the fragment always comes from the reference.
            if (reference.path_.empty()) {
                target.path_ = path_;
                if (!reference.hasQuery_) {
                    target.hasQuery_ = hasQuery_;
                    target.query_ = query_;
                }
            } else if (reference.path_.starts_with('/')) {
                target.path_ = removeDotSegments(reference.path_);
            } else {
                target.path_ = removeDotSegments(mergePaths(*this, reference.path_));
            }
        } else {
            target.path_ = removeDotSegments(reference.path_);
        }
    }
    // Without an authority, a path that came to start with "//" would read back as one:
    // "/." in front keeps it a path to the same place.
    if (!target.hasAuthority_ && target.path_.starts_with("//")) target.path_.insert(0, "/.");
    target.recompose();
    return target;
}

std::string Url::user() const {
    if (!hasUserInfo_) return {};
    // The user is the text before the first ":" of the user info, with its escapes decoded.
    return decodedOrRaw(std::string_view(userInfo_).substr(0, userInfo_.find(':')));
}

std::string Url::password() const {
    const auto colon = userInfo_.find(':');
    if (colon == std::string::npos) return {};
    return decodedOrRaw(std::string_view(userInfo_).substr(colon + 1));
}

std::string Url::pathExtension() const {
    // With no slash, rfind gives npos, and adding 1 wraps it to 0, so the whole path becomes the
    // last segment.
    const std::string_view segment = std::string_view(path_).substr(path_.rfind('/') + 1);
    const auto dot = segment.rfind('.');
    // A leading dot, as in ".profile", is not an extension; "b.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    return decodedOrRaw(segment.substr(dot + 1));
}

}  // namespace foundation
