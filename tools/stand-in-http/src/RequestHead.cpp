#include "RequestHead.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "HeaderText.h"

namespace stand_in {
namespace {

constexpr std::array<std::string_view, 9> kHttpMethods = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                                           "CONNECT", "OPTIONS", "TRACE", "PATCH"};
constexpr uint64_t kHugeLength = std::numeric_limits<uint64_t>::max();

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter); }

// The items of a comma-separated field value, without their whitespace; empty items dropped.
template <typename Visit>
bool eachListItem(std::string_view value, Visit visit) {
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view item = trimmedSpaces(value.substr(0, comma));
        if (!item.empty() && !visit(item)) return false;
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

// A Content-Length item: decimal digits, kHugeLength when they overflow; nullopt otherwise.
std::optional<uint64_t> lengthValue(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    uint64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return kHugeLength;
    return value;
}

RefusedHead refused(int status) { return RefusedHead{status, {}}; }

// What the header lines say about the request, as far as the server reads them itself.
struct HeaderFacts {
    int hosts = 0;
    std::optional<uint64_t> contentLength;
    bool lengthsDiffer = false;
    std::vector<std::string> codings;  // transfer codings, lower case, in order
    bool expectsContinue = false;
};

// Reads one header line into facts, and into the library's head unless the server reads that
// field itself; the refusal the line calls for, if any.
std::optional<RefusedHead> readHeaderLine(std::string_view line, HeaderFacts& facts, AcceptedHead& accepted) {
    if (line.size() > kMaxHeaderLine) return refused(431);
    const size_t colon = line.find(':');
    // No name, a name with spaces before its colon, or a folded line: no field to read.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refused(400);
    const std::string name = lowered(line.substr(0, colon));
    const std::string_view value = trimmedSpaces(line.substr(colon + 1));
    if (name == "content-length") {
        const bool numbers = eachListItem(value, [&facts](std::string_view item) {
            const std::optional<uint64_t> length = lengthValue(item);
            if (!length) return false;
            if (facts.contentLength && *facts.contentLength != *length) facts.lengthsDiffer = true;
            facts.contentLength = length;
            return true;
        });
        if (!numbers || !facts.contentLength) return refused(400);
    } else if (name == "transfer-encoding") {
        eachListItem(value, [&facts](std::string_view item) {
            facts.codings.push_back(lowered(item));
            return true;
        });
    } else if (name == "range") {
        accepted.range = std::string(value);
    } else if (name == "expect" && lowered(value) == "100-continue") {
        facts.expectsContinue = true;
    } else {
        if (name == "host") ++facts.hosts;
        accepted.lines.append(line).append("\r\n");
    }
    return std::nullopt;
}

// The parts of a request line the server takes.
struct RequestLine {
    std::string_view method;
    std::string_view target;
    bool http11 = true;  // else HTTP/1.0; a later 1.x is read as the 1.1 it builds on
};

// "METHOD target HTTP/1.x", one space apart: 400 when it is not that, 505 for another major
// version, 501 for a method HTTP does not have, 405 (naming those taken) for one not taken.
std::variant<RequestLine, RefusedHead> readRequestLine(std::string_view line, const ServerLimits& limits) {
    const size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string_view::npos || last <= first + 1) return refused(400);
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!isToken(method) || target.find(' ') != std::string_view::npos) return refused(400);
    if (version.size() != 8 || !version.starts_with("HTTP/") || !std::isdigit(static_cast<unsigned char>(version[5])) ||
        version[6] != '.' || !std::isdigit(static_cast<unsigned char>(version[7])))
        return refused(400);
    if (version[5] != '1') return refused(505);
    if (std::find(limits.methods.begin(), limits.methods.end(), method) == limits.methods.end()) {
        if (std::find(kHttpMethods.begin(), kHttpMethods.end(), method) == kHttpMethods.end()) return refused(501);
        RefusedHead notAllowed{405, {}};
        for (const std::string& taken : limits.methods) notAllowed.allow += (notAllowed.allow.empty() ? "" : ", ") + taken;
        return notAllowed;
    }
    return RequestLine{method, target, version[7] != '0'};
}

// How the body is framed, from the header lines: chunked (last and once) is the only transfer
// coding read here, and HTTP/1.0 has none; Content-Length values must agree and fit the limit.
std::optional<RefusedHead> takeFraming(const HeaderFacts& facts, bool http11, const ServerLimits& limits,
                                       AcceptedHead& accepted) {
    if (!facts.codings.empty()) {
        if (facts.contentLength || !http11 || facts.codings.back() != "chunked") return refused(400);
        if (std::count(facts.codings.begin(), facts.codings.end(), "chunked") > 1) return refused(400);
        if (facts.codings.size() > 1) return refused(501);
        accepted.framing.kind = BodyFraming::Kind::Chunked;
    } else if (facts.contentLength) {
        if (facts.lengthsDiffer) return refused(400);
        if (*facts.contentLength > limits.maxBodyBytes) return refused(413);
        accepted.framing = {BodyFraming::Kind::Length, size_t(*facts.contentLength)};
    }
    return std::nullopt;
}

// The origin-form of a target: an absolute-form one ("http://host:port/path?query") without its
// scheme and authority, which a server must accept as well; others as they are.
std::string originForm(std::string_view target) {
    const size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || target.front() == '/') return std::string(target);
    const std::string name = lowered(target.substr(0, scheme));
    if (name != "http" && name != "https") return std::string(target);
    const std::string_view rest = target.substr(scheme + 3);
    const size_t pathStart = std::min(rest.find_first_of("/?"), rest.size());
    const std::string_view origin = rest.substr(pathStart);
    return origin.starts_with('/') ? std::string(origin) : "/" + std::string(origin);
}

}  // namespace

std::optional<size_t> HeadScanner::scan(const std::string& buffer) {
    if (bareLineFeed_) return std::nullopt;
    if (!lineStart_) {
        size_t k = scanned_;
        while (k + 2 <= buffer.size() && buffer[k] == '\r' && buffer[k + 1] == '\n') k += 2;
        scanned_ = k;
        if (k == buffer.size() || (k + 1 == buffer.size() && buffer[k] == '\r')) return std::nullopt;
        lineStart_ = k;
    }
    // A line end or the blank line may straddle two reads: step back over what could begin one.
    for (size_t k = std::max(*lineStart_, scanned_ >= 3 ? scanned_ - 3 : 0); k < buffer.size(); ++k) {
        if (buffer[k] == '\n' && (k == 0 || buffer[k - 1] != '\r')) {
            bareLineFeed_ = true;
            return std::nullopt;
        }
        if (k + 1 == buffer.size() || buffer[k] != '\r' || buffer[k + 1] != '\n') continue;
        if (!lineEnd_) lineEnd_ = k;
        if (k + 3 < buffer.size() && buffer[k + 2] == '\r' && buffer[k + 3] == '\n') {
            scanned_ = buffer.size();
            return k + 4;
        }
    }
    scanned_ = buffer.size();
    return std::nullopt;
}

size_t HeadScanner::requestLineLength() const {
    if (!lineStart_) return 0;
    return (lineEnd_ ? *lineEnd_ : scanned_) - *lineStart_;
}

std::variant<AcceptedHead, RefusedHead> checkHead(std::string_view head, const ServerLimits& limits) {
    const size_t lineEnd = head.find("\r\n");
    const std::variant<RequestLine, RefusedHead> line = readRequestLine(head.substr(0, lineEnd), limits);
    if (const RefusedHead* refusal = std::get_if<RefusedHead>(&line)) return *refusal;
    const RequestLine& request = std::get<RequestLine>(line);

    AcceptedHead accepted;
    accepted.lines.append(request.method).append(" ");
    std::string target = originForm(request.target);
    if (target.size() > kShortTargetLimit) {
        accepted.longTarget = std::move(target);
        accepted.lines.append("/long-request-line");
    } else {
        accepted.lines.append(target);
    }
    accepted.lines.append(request.http11 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");

    HeaderFacts facts;
    for (size_t at = lineEnd + 2; at < head.size();) {
        const size_t end = std::min(head.find("\r\n", at), head.size());
        if (end > at)
            if (const std::optional<RefusedHead> refusal = readHeaderLine(head.substr(at, end - at), facts, accepted))
                return *refusal;
        at = end + 2;
    }
    if (facts.hosts > 1 || (request.http11 && facts.hosts == 0)) return refused(400);
    if (const std::optional<RefusedHead> refusal = takeFraming(facts, request.http11, limits, accepted)) return *refusal;
    accepted.expectsContinue = facts.expectsContinue && request.http11;
    return accepted;
}

std::string statusLine(int status) {
    const char* reason = "Bad Request";
    switch (status) {
    case 405: reason = "Method Not Allowed"; break;
    case 413: reason = "Content Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 501: reason = "Not Implemented"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    default: break;
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason;
}

}  // namespace stand_in
