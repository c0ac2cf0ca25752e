// Puts a reply on the wire, with the faults that shape how it arrives (gzip, reset, drop).
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

namespace content_server {

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
};

// How a fault shapes a reply on the wire.
struct Shaping {
    bool gzip = false;
    bool reset = false;
    int trickleMs = 0;
    // Waits between the bytes of a trickle; false once the server stops (the reply is cut).
    std::function<bool(int milliseconds)> wait;
};

// Sends the reply as one sized body (so the HTTP library adds no encoding of its own). With
// `gzip` the body goes compressed with "Content-Encoding: gzip"; with `reset` the head and half
// the body are sent and then the connection is reset; with `trickleMs` the head goes at once
// and then the body a byte at a time, that many milliseconds apart (with `reset` too, the half
// that goes goes so, and then the reset). A 200 says it takes byte ranges; to a
// request with byte ranges it becomes 206 with the part, or with every part in
// "multipart/byteranges" (ranges that overlap or lie closer than a part's head merged), or 416
// when no range starts inside the body; with an If-Range the whole body goes, as no reply
// carries a validator it could match.
void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Shaping& shaping = {});

// A 200 head for a HEAD request whose reply's length cannot be known without making it.
void writeHeadOfUnknownLength(httplib::Response& response, const std::string& contentType);

// Closes the request's connection at once: the client reads no answer at all.
void dropConnection(const httplib::Request& request);

// An HTML error page with that status, as a misconfigured server would send.
Reply errorPage(int status);

}  // namespace content_server
