// Finding a whole request head as bytes arrive, checking it against HTTP/1.1's rules, and
// preparing it for the HTTP library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "stand_in/StandInServer.h"

namespace stand_in {

// Follows one connection's bytes; each byte is looked at a constant number of times, however
// the bytes are split. Empty lines before the request line are passed over.
class HeadScanner {
public:
    // After bytes were appended to buffer: the end of the head (just past its blank line)
    // once it is there; never once a line of it ended in a bare LF.
    std::optional<size_t> scan(const std::string& buffer);
    // Whether a line of the head ended in LF without CR: such a head has no end to wait for.
    bool foundBareLineFeed() const { return bareLineFeed_; }
    // Where the request line begins (past any empty lines before it).
    size_t requestLineStart() const { return lineStart_.value_or(scanned_); }
    // The request line's length (without CR LF), or the bytes seen of it so far.
    size_t requestLineLength() const;

private:
    size_t scanned_ = 0;
    std::optional<size_t> lineStart_;
    std::optional<size_t> lineEnd_;
    bool bareLineFeed_ = false;
};

// How the body after a head is framed: none, a length, or chunks.
struct BodyFraming {
    enum class Kind { None, Length, Chunked };
    Kind kind = Kind::None;
    size_t length = 0;  // for Kind::Length
};

// A head the server takes, as the library gets it: an absolute-form target ("http://host/p?q")
// in origin-form ("/p?q", the routes match paths), a request line over kShortTargetLimit with
// the stand-in target "/long-request-line" (the real one kept), a minor version above 1 read as
// HTTP/1.1, and without the lines the server reads itself: Range (the library answers 416 to one
// it cannot read), Content-Length and Transfer-Encoding (the body comes whole, with one
// Content-Length) and "Expect: 100-continue" (answered while the body is read).
struct AcceptedHead {
    std::string lines;  // request line and header lines, each ending in CR LF; no blank line
    std::optional<std::string> longTarget;
    std::optional<std::string> range;
    BodyFraming framing;
    bool expectsContinue = false;
};

// Why a head is refused: its status, and the methods taken when that is 405.
struct RefusedHead {
    int status = 400;
    std::string allow;
};

constexpr size_t kShortTargetLimit = 4096;
// The HTTP library refuses longer header lines (without their CR LF).
constexpr size_t kMaxHeaderLine = 8190;

// Checks a head (from its request line to the blank line ending it): the request line's form
// (400), its version (505 for another major version), its method (501 when HTTP has no such
// method, 405 when the routes take it not), header lines (431 when too long, 400 when not a
// field), one Host (400 without one in HTTP/1.1, or with two), and the framing of the body (400
// for Content-Length values that differ or are no number, or with Transfer-Encoding; 501 for a
// transfer coding other than chunked; 413 over maxBodyBytes).
std::variant<AcceptedHead, RefusedHead> checkHead(std::string_view head, const ServerLimits& limits);

// "HTTP/1.1 NNN Reason" for the statuses the server refuses with.
std::string statusLine(int status);

}  // namespace stand_in
