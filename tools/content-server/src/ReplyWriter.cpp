#include "ReplyWriter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "stand_in/ByteRanges.h"
#include "stand_in/ReplyBody.h"

namespace content_server {
namespace {

// "address:port" of a socket address, or "" for other families.
std::string endpointText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    } else {
        return {};
    }
    return std::string(text) + ":" + std::to_string(port);
}

// The HTTP library does not hand its socket to handlers; the connection is the one descriptor
// of this process whose two ends are the request's local and remote endpoints.
int connectionSocket(const httplib::Request& request) {
    const std::string local = request.local_addr + ":" + std::to_string(request.local_port);
    const std::string remote = request.remote_addr + ":" + std::to_string(request.remote_port);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
        sockaddr_storage mine{}, theirs{};
        socklen_t mineSize = sizeof mine, theirsSize = sizeof theirs;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineSize) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirsSize) != 0) continue;
        if (endpointText(mine) == local && endpointText(theirs) == remote) return fd;
    }
    return -1;
}

// A boundary the body does not hold.
std::string boundaryFor(const std::string& body) {
    std::string boundary = "miravel-byteranges";
    for (int k = 0; body.find(boundary) != std::string::npos; ++k) boundary = "miravel-byteranges-" + std::to_string(k);
    return boundary;
}

// What goes before a part's bytes in a "multipart/byteranges" body.
std::string partHead(const std::string& boundary, const std::string& contentType, const stand_in::ByteSpan& span,
                     size_t size) {
    return "--" + boundary + "\r\nContent-Type: " + contentType +
           "\r\nContent-Range: " + stand_in::contentRangeOf(span, size) + "\r\n\r\n";
}

// The parts of body a Range header asks for, none for a header that is not a byte range set.
// Parts closer than what a part's head and end cost are sent as one.
std::optional<std::vector<stand_in::ByteSpan>> askedSpans(const httplib::Request& request, const std::string& body,
                                                          const std::string& boundary, const std::string& contentType) {
    const auto asked = stand_in::parseByteRanges(request.get_header_value("Range"));
    if (!asked) return std::nullopt;
    const size_t partOverhead = partHead(boundary, contentType, {body.size(), body.size()}, body.size()).size() + 2;
    return stand_in::satisfiableSpans(*asked, body.size(), partOverhead);
}

// The parts as one "multipart/byteranges" body, each with its type and range.
std::string byteRangesBody(const std::string& body, const std::vector<stand_in::ByteSpan>& spans,
                           const std::string& contentType, const std::string& boundary) {
    std::string out;
    for (const stand_in::ByteSpan& span : spans) {
        out += partHead(boundary, contentType, span, body.size());
        out.append(body, size_t(span.first), size_t(span.last - span.first + 1)).append("\r\n");
    }
    return out + "--" + boundary + "--\r\n";
}

// A 200 cut to the ranges asked for: 206 with one part, or several in one multipart body, or 416.
// Not with an If-Range: no reply carries a validator, so none can match.
void applyRanges(const httplib::Request& request, httplib::Response& response, Reply& reply) {
    if (reply.status != 200 || !request.has_header("Range") || request.has_header("If-Range")) return;
    const std::string boundary = boundaryFor(reply.body);
    const std::optional<std::vector<stand_in::ByteSpan>> spans = askedSpans(request, reply.body, boundary, reply.contentType);
    if (!spans) return;
    if (spans->empty()) {
        response.status = 416;
        response.set_header("Content-Range", stand_in::contentRangeOf(std::nullopt, reply.body.size()));
        reply.body.clear();
        return;
    }
    response.status = 206;
    if (spans->size() == 1) {
        const stand_in::ByteSpan span = spans->front();
        response.set_header("Content-Range", stand_in::contentRangeOf(span, reply.body.size()));
        reply.body = reply.body.substr(size_t(span.first), size_t(span.last - span.first + 1));
        return;
    }
    reply.body = byteRangesBody(reply.body, *spans, reply.contentType, boundary);
    reply.contentType = "multipart/byteranges; boundary=" + boundary;
}

// Sends body[offset, end): at once, or a byte at a time with a trickle's pause after each.
// False when the client has gone or the server stops mid-trickle.
bool sendShaped(const std::string& body, size_t offset, size_t end, const Shaping& shaping, httplib::DataSink& sink) {
    if (shaping.trickleMs == 0) return offset >= end || sink.write(body.data() + offset, end - offset);
    for (size_t at = offset; at < end; ++at)
        if (!sink.write(body.data() + at, 1) || !shaping.wait(shaping.trickleMs)) return false;
    return true;
}

// Cuts the connection short with a reset: disconnecting a TCP socket (connect to AF_UNSPEC)
// aborts it at once, before the library's own orderly shutdown could send a FIN.
void resetConnection(const httplib::Request& request) {
    const int fd = connectionSocket(request);
    if (fd < 0) return;
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(fd, &unspecified, sizeof unspecified);
}

}  // namespace

Reply errorPage(int status) {
    const std::string code = std::to_string(status);
    const std::string reason = status == 404   ? "Not Found"
                               : status == 500 ? "Internal Server Error"
                               : status == 400 ? "Bad Request"
                                               : "Error";
    return {status, "text/html; charset=utf-8",
            "<html><head><title>" + code + " " + reason + "</title></head><body><h1>" + code + " " + reason +
                "</h1><hr/><p>miravel content server</p></body></html>\n"};
}

void writeHeadOfUnknownLength(httplib::Response& response, const std::string& contentType) {
    response.status = 200;
    stand_in::markRangesTaken(response);  // as the GET's 200 says
    // A provider neither sized nor chunked: the head names no framing (the GET sends a length, so
    // chunks would be wrong), and HEAD sends no body.
    response.set_content_provider(contentType, [](size_t, httplib::DataSink& sink) {
        sink.done();
        return true;
    });
}

void dropConnection(const httplib::Request& request) {
    const int fd = connectionSocket(request);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Shaping& shaping) {
    response.status = reply.status;
    if (shaping.gzip) {
        reply.body = stand_in::gzipCompress(reply.body, Z_BEST_COMPRESSION);
        response.set_header("Content-Encoding", "gzip");
    }
    if (reply.status == 200) stand_in::markRangesTaken(response);
    applyRanges(request, response, reply);
    if (!shaping.reset && shaping.trickleMs == 0)
        return stand_in::setSizedBody(response, std::move(reply.body), reply.contentType);
    stand_in::setSizedBody(response, std::move(reply.body), reply.contentType,
                           [&request, shaping](const std::string& body, size_t offset, size_t length,
                                               httplib::DataSink& sink) {
                               const size_t sent = shaping.reset ? body.size() / 2 : body.size();
                               const size_t end = std::min(offset + length, sent);
                               if (!sendShaped(body, offset, end, shaping, sink)) return false;
                               if (end >= offset + length) return true;
                               resetConnection(request);
                               return false;
                           });
}

}  // namespace content_server
