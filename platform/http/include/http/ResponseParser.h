// Incremental reader of one HTTP/1.x response over http_parser: head, body
// with chunked transfer decoded, and the end of the message.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/Message.h"

struct http_parser;

namespace http {

// Feed bytes as they arrive; the parser keeps the head and hands body bytes
// to the sink. Interim 1xx answers (100 Continue) are skipped. Heads larger
// than the library's limit (80 KiB), bad syntax and a broken chunk framing
// fail the parse for good; error() then names the problem.
class ResponseParser {
public:
    class BodySink {
    public:
        virtual ~BodySink() = default;
        virtual void onBody(std::string_view bytes) = 0;
    };

    ResponseParser(BodySink& sink, bool requestWasHead);
    ~ResponseParser();
    ResponseParser(const ResponseParser&) = delete;
    ResponseParser& operator=(const ResponseParser&) = delete;

    // Returns false once the parse has failed. Bytes after the end of the
    // message are not consumed; consumed() tells how many were.
    bool feed(std::string_view bytes);
    // The peer closed: a body delimited by the close ends here; anything else
    // unfinished is an error.
    bool feedEnd();

    bool isHeadComplete() const { return headComplete_; }
    bool isMessageComplete() const { return messageComplete_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const ResponseHead& head() const { return head_; }
    size_t consumed() const { return consumed_; }
    // The server allows the connection to carry another request.
    bool keepsAlive() const { return keepAlive_; }

private:
    struct Callbacks;
    std::unique_ptr<http_parser> parser_;
    BodySink& sink_;
    bool requestWasHead_;
    ResponseHead head_;
    std::string status_;
    std::string field_;
    std::string value_;
    bool inValue_ = false;
    bool headComplete_ = false;
    bool messageComplete_ = false;
    bool keepAlive_ = false;
    size_t consumed_ = 0;
    std::string error_;
};

}  // namespace http
