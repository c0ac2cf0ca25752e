#include "ReplyWriter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>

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

// The ranges of a request that a body of `size` bytes can satisfy, each ending inside the body.
httplib::Ranges satisfiableRanges(const httplib::Ranges& ranges, size_t size) {
    const auto length = static_cast<ssize_t>(size);
    httplib::Ranges fitting;
    for (const auto& [first, last] : ranges) {
        if (first < 0) {   // "-N": the last N bytes
            if (last > 0 && length > 0) fitting.emplace_back(-1, std::min(last, length));
        } else if (first < length) {
            fitting.emplace_back(first, last < 0 ? -1 : std::min(last, length - 1));
        }
    }
    return fitting;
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

void dropConnection(const httplib::Request& request) {
    const int fd = connectionSocket(request);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, bool gzip, bool reset) {
    response.status = reply.status;
    if (gzip) {
        reply.body = stand_in::gzipCompress(reply.body, Z_BEST_COMPRESSION);
        response.set_header("Content-Encoding", "gzip");
    }
    if (!request.ranges.empty()) {
        // After the handler the HTTP library cuts a sized body by the request's ranges as they
        // stand, even past the end of the body, and keeps the status it is given. So the ranges
        // are fitted to the body here: a 200 becomes 206 (or 416 with the size when no range
        // fits), and any other answer goes whole. The request object is the library's own
        // (handed over as const), and its ranges are read only after this.
        httplib::Ranges& ranges = const_cast<httplib::Request&>(request).ranges;
        ranges = reply.status == 200 ? satisfiableRanges(ranges, reply.body.size()) : httplib::Ranges{};
        if (reply.status == 200 && ranges.empty()) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(reply.body.size()));
            reply.body.clear();
        } else if (reply.status == 200) {
            response.status = 206;
        }
    }
    if (!reset) return stand_in::setSizedBody(response, std::move(reply.body), reply.contentType);
    stand_in::setSizedBody(response, std::move(reply.body), reply.contentType,
                           [&request](const std::string& body, size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t cut = body.size() / 2;
                               const size_t end = std::min(offset + length, cut);
                               if (offset < end) sink.write(body.data() + offset, end - offset);
                               if (end >= offset + length) return true;
                               // Cut short with a reset: disconnecting a TCP socket (connect to AF_UNSPEC)
                               // aborts it at once, before the library's own orderly shutdown could send
                               // a FIN.
                               if (const int fd = connectionSocket(request); fd >= 0) {
                                   sockaddr unspecified{};
                                   unspecified.sa_family = AF_UNSPEC;
                                   connect(fd, &unspecified, sizeof unspecified);
                               }
                               return false;
                           });
}

}  // namespace content_server
