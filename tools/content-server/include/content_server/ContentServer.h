// Stand-in content and resource server on loopback, for client tests and the demo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace content_server {

// Faults injected into the replies of one target. A target is a call number ("990") for
// "mobile.json" or a path prefix ("/res/", "/media/hls/") for resource files; "*" matches every
// request. Fields combine where each shows: a delay goes with any; a drop and a redirect with
// nothing else; one of status, notJson and emptyBody; gzip, reset and trickle with any body but
// an empty one (a trickle with a reset sends half the body slowly, then resets).
struct Fault {
    int delayMs = 0;         // wait before answering
    bool drop = false;       // close the connection without an answer
    int redirectHops = 0;    // answer 302 this many times, each to the same path on another route
    int httpStatus = 0;      // 404 or 500: an HTML error page with that status
    bool notJson = false;    // a 200 whose body is an HTML page
    bool emptyBody = false;  // a 200 with nothing in its body
    bool gzip = false;       // send the body gzip-compressed ("Content-Encoding: gzip")
    bool reset = false;      // send the head and half the body, then reset the connection
    int trickleMs = 0;       // send the head, then the body a byte at a time, this many ms apart
    int times = -1;          // how many requests it applies to; -1 = until cleared
};

// One "mobile.json" request as it arrived (logged before any fault acts on it), for tests of
// the client.
struct ReceivedCall {
    int call = 0;
    std::string method;      // "POST" or "GET"
    std::string token;
    std::string json;        // the json parameter percent-decoded; "(null)" and nothing read "{}"
    std::string target;      // the raw request target, as the client escaped it
    size_t bodySize = 0;     // bytes of request body
    bool announcedBody = false;   // a Content-Length or Transfer-Encoding header came with it
};

struct ContentServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                       // 0: a free port
    std::string dataDir;                // the data set (JSON, XML, XHTML files)
    std::string mediaDir;               // generated images and HLS video
    std::string dbPath;                 // SQLite file; empty: in memory
    int tokenLifetimeSeconds = 3600;    // the client itself stops sending a token after 300 s
    std::function<int64_t()> now;       // seconds since 1970; empty: the system clock

    // The data set in the source tree and the media made by the build.
    static ContentServerOptions forTests();
};

// A running server. start() binds and begins serving on its own threads; stop() (or the
// destructor) ends it and joins them. Every method is thread-safe.
class ContentServer {
public:
    static std::unique_ptr<ContentServer> start(const ContentServerOptions& options, std::string& error);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    int port() const;
    std::string baseUrl() const;        // "http://127.0.0.1:PORT/"

    // A fault of which one part would hide another (a drop with an error page, two bodies) is a
    // mistake of the test that asks for it: the process ends, saying why.
    void setFault(const std::string& target, const Fault& fault);
    void clearFaults();
    // Ends at once the delays of every request that arrived before (logged in receivedCalls()):
    // their replies go now. A test holds a reply with a long delay until it has done what must
    // come first, with nothing timed.
    void releaseDelays();

    // Sets the review state of a comment: 1 published, 2 refused (auditInfo says why), 0 waiting.
    // false when there is no such comment or the store could not write the state.
    bool reviewComment(int64_t cmid, int state, const std::string& auditInfo);

    std::vector<ReceivedCall> receivedCalls() const;
    void clearReceivedCalls();

    void stop();

    class Impl;
private:
    explicit ContentServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Parses a fault from its JSON form ({"delayMs":200,"drop":true,...}, beside the "target" the
// control call names): empty, with the error, on bad input, a key it does not know, a switch
// that is not true or false, a number that is not a JSON integer in range, or parts that do not
// combine.
std::optional<Fault> parseFault(const std::string& json, std::string& error);

// Parses "TARGET:key=value,key=value" as given to --fault on the command line
// (keys: delay, drop, redirect, status, notjson, empty, gzip, reset, trickle, times), refused
// as the JSON form is.
std::optional<std::pair<std::string, Fault>> parseFaultSwitch(const std::string& text, std::string& error);

}  // namespace content_server
