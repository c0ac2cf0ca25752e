// The HTTP layer's readers of outside bytes: a response as a server sends it, and the proxy
// settings of the environment. A response read at once and the same bytes read in pieces, as
// a socket gives them, make the same verdict at the same byte and, when read, the same head
// and body; proxy settings that are taken name a host and a port.
//
// Input: a byte that picks the reader (even: a response, odd: proxy settings) and, for a
// response, says whether it answers a HEAD request (bit 1); a byte that sizes the pieces (1 to
// 256 bytes); then the bytes. Proxy settings are lines: http_proxy, https_proxy, no_proxy, and
// the host asked for; a target is secure when the third bit of the first byte is set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/Proxy.h"
#include "http/ResponseParser.h"

namespace {

struct Reading : http::ResponseParser::BodySink {
    std::string body;
    void onBody(std::string_view bytes) override { body.append(bytes); }
};

struct Outcome {
    bool failed, headComplete, messageComplete;
    size_t consumed;
    int status;
    std::vector<http::HeaderFields::Field> fields;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

Outcome readResponse(std::string_view bytes, bool head, size_t pieceSize) {
    Reading reading;
    http::ResponseParser parser(reading, head);
    for (size_t at = 0; at < bytes.size() && !parser.isMessageComplete(); at += pieceSize) {
        const std::string_view piece = bytes.substr(at, pieceSize);
        if (!parser.feed(piece)) break;
        if (parser.consumed() > at + piece.size()) std::abort();
    }
    if (!parser.failed() && !parser.isMessageComplete()) parser.feedEnd();
    if (parser.failed() && parser.error().empty()) std::abort();
    if (parser.isMessageComplete() && !parser.isHeadComplete()) std::abort();
    if (parser.failed()) return {true, false, false, parser.consumed(), 0, {}, {}};   // what it had read is dropped
    return {false,
            parser.isHeadComplete(),
            parser.isMessageComplete(),
            parser.consumed(),
            parser.head().statusCode,
            parser.head().headers.fields(),
            reading.body};
}

void readProxy(std::string_view text, bool secure) {
    std::vector<std::string> lines;
    for (size_t at = 0; lines.size() < 4;) {
        const size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    lines.resize(4);
    const http::EnvironmentLookup environment = [&](const char* name) -> std::optional<std::string> {
        const std::string_view wanted(name);
        const std::string* value = wanted == "http_proxy" ? &lines[0]
                                   : wanted == "https_proxy" ? &lines[1]
                                   : wanted == "no_proxy"    ? &lines[2]
                                                             : nullptr;
        if (!value || value->empty()) return std::nullopt;
        return *value;
    };
    http::Target target;
    target.scheme = secure ? "https" : "http";
    target.host = lines[3];
    const auto proxy = http::proxyForTarget(target, environment);
    if (proxy && (proxy->host.empty() || proxy->port == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] & 1) {
        readProxy(bytes, data[0] & 4);
        return 0;
    }
    const bool head = data[0] & 2;
    if (!(readResponse(bytes, head, bytes.size() + 1) == readResponse(bytes, head, size_t(data[1]) + 1))) std::abort();
    return 0;
}
