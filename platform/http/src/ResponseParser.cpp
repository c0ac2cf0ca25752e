/*
 * Turns the bytes of one HTTP response into a ResponseHead and body bytes by driving http_parser
 * in response mode through the static callbacks in Callbacks, which reach the parser object
 * through the parser's data pointer. Status text and header names and values can arrive split
 * across feed calls, so the pieces are gathered in status_, field_ and value_ until the end of the
 * headers builds the head. Body pieces go straight to the sink as they are parsed. A 1xx answer
 * other than 101 is only interim: its end is passed over and the next message starts afresh.
 * Parsing pauses at the end of the real response, and feedEnd reports the close of the connection,
 * which ends a body that has no length.
 */
#include "http/ResponseParser.h"

#include <http_parser.h>

namespace http {

struct ResponseParser::Callbacks {
    // The constructor points the parser's data at its ResponseParser, so every callback reaches
    // the same object.
    static ResponseParser& self(::http_parser* p) { return *static_cast<ResponseParser*>(p->data); }

    static int onMessageBegin(::http_parser* p) {
        auto& s = self(p);
        // This runs again for the real answer after an interim one, dropping the interim answer's
        // head and headers.
        s.head_ = ResponseHead{};
        s.status_.clear();
        s.field_.clear();
        s.value_.clear();
        s.inValue_ = false;
        return 0;
    }
    static int onStatus(::http_parser* p, const char* at, size_t n) {
        self(p).status_.append(at, n);
        return 0;
    }
    // A header is stored only once its value is complete, at the next field name or at the end of
    // the headers; an empty name adds nothing.
    static void flushField(ResponseParser& s) {
        if (!s.field_.empty()) s.head_.headers.add(s.field_, s.value_);
        s.field_.clear();
        s.value_.clear();
        s.inValue_ = false;
    }
    static int onHeaderField(::http_parser* p, const char* at, size_t n) {
        auto& s = self(p);
        // A name piece that follows value pieces starts a new header, while name pieces in a row
        // are parts of one name and are appended.
        if (s.inValue_) flushField(s);
        s.field_.append(at, n);
        return 0;
    }
    static int onHeaderValue(::http_parser* p, const char* at, size_t n) {
        auto& s = self(p);
        s.inValue_ = true;
        s.value_.append(at, n);
        return 0;
    }
    static int onHeadersComplete(::http_parser* p) {
        auto& s = self(p);
        flushField(s);
        s.head_.statusCode = static_cast<int>(p->status_code);
        s.head_.versionMajor = p->http_major;
        s.head_.versionMinor = p->http_minor;
        // For example, version 1.1, code 200 and status text "OK" give "HTTP/1.1 200 OK"; empty
        // status text leaves only "HTTP/1.1 200".
        s.head_.statusLine = "HTTP/" + std::to_string(p->http_major) + "." + std::to_string(p->http_minor) + " " +
                             std::to_string(p->status_code) + (s.status_.empty() ? "" : " " + s.status_);
        // Codes 100 to 199 are interim except 101, so 100 or 103 is waited past while 101 ends the
        // parse like any final answer.
        const bool interim = p->status_code >= 100 && p->status_code < 200 && p->status_code != 101;
        if (!interim) {
            s.headComplete_ = true;
            s.keepAlive_ = http_should_keep_alive(p) != 0;
        }
        // A HEAD answer, 204 and 304 carry no body whatever their headers say.
        if (s.requestWasHead_ && !interim) return 1;
        return 0;
    }
    static int onBody(::http_parser* p, const char* at, size_t n) {
        // The bytes are body data with any chunk framing removed, and they point into the buffer
        // given to feed, so the sink has them only during this call.
        self(p).sink_.onBody(std::string_view(at, n));
        return 0;
    }
    static int onMessageComplete(::http_parser* p) {
        auto& s = self(p);
        if (!s.headComplete_) return 0;   // the end of an interim answer: wait for the real one
        s.messageComplete_ = true;
        s.keepAlive_ = http_should_keep_alive(p) != 0;
        // Pausing makes http_parser_execute return with HPE_PAUSED at this point, so bytes after
        // the response are left unconsumed.
        http_parser_pause(p, 1);          // stop at the end of this message
        return 0;
    }

    // The table is built once, on first use, and is shared by every parser.
    static const http_parser_settings& settings() {
        static const http_parser_settings st = [] {
            http_parser_settings x{};
            x.on_message_begin = onMessageBegin;
            x.on_status = onStatus;
            x.on_header_field = onHeaderField;
            x.on_header_value = onHeaderValue;
            x.on_headers_complete = onHeadersComplete;
            x.on_body = onBody;
            x.on_message_complete = onMessageComplete;
            return x;
        }();
        return st;
    }
};

ResponseParser::ResponseParser(BodySink& sink, bool requestWasHead)
    : parser_(std::make_unique<::http_parser>()), sink_(sink), requestWasHead_(requestWasHead) {
    http_parser_init(parser_.get(), HTTP_RESPONSE);
    parser_->data = this;
}

ResponseParser::~ResponseParser() = default;

bool ResponseParser::feed(std::string_view bytes) {
    if (failed()) return false;
    // Once the response is complete, later bytes are neither parsed nor counted, so consumed_
    // stays at the end of the message.
    if (messageComplete_ || bytes.empty()) return true;
    size_t n = http_parser_execute(parser_.get(), &Callbacks::settings(), bytes.data(), bytes.size());
    // consumed_ grows by what the parser took, which stops at the pause.
    consumed_ += n;
    auto err = HTTP_PARSER_ERRNO(parser_.get());
    if (err == HPE_PAUSED) return true;
    if (err != HPE_OK) {
        error_ = std::string(http_errno_name(err)) + ": " + http_errno_description(err);
        return false;
    }
    return true;
}

// A zero-length execute tells http_parser that the input has ended, which completes a body that
// runs until the close.
bool ResponseParser::feedEnd() {
    if (failed()) return false;
    if (messageComplete_) return true;
    http_parser_execute(parser_.get(), &Callbacks::settings(), nullptr, 0);
    auto err = HTTP_PARSER_ERRNO(parser_.get());
    if (err != HPE_OK && err != HPE_PAUSED) {
        error_ = std::string(http_errno_name(err)) + ": " + http_errno_description(err);
        return false;
    }
    if (!messageComplete_) {
        error_ = "connection closed before the response was complete";
        return false;
    }
    // The connection is closing, so it cannot be kept alive whatever the headers said.
    keepAlive_ = false;
    return true;
}

}  // namespace http
