// Finding a whole request head as bytes arrive, and preparing it for the HTTP library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace stand_in {

// Follows one connection's bytes; each byte is looked at a constant number of times, however
// the bytes are split.
class HeadScanner {
public:
    // After bytes were appended to buffer: the end of the head (just past its blank line)
    // once it is there.
    std::optional<size_t> scan(const std::string& buffer);
    // The request line's length (without CR LF), or the bytes seen without its end so far.
    size_t requestLineLength() const { return lineEnd_ ? *lineEnd_ : scanned_; }
    bool requestLineEnded() const { return lineEnd_.has_value(); }

private:
    size_t scanned_ = 0;
    std::optional<size_t> lineEnd_;
};

// A head as the library gets it: a request line over shortTargetLimit with the stand-in
// target "/long-request-line" (the real one kept), and without its Range header, which the
// library answers 416 when it cannot read it (the value kept).
struct PreparedHead {
    std::string bytes;  // the head, then whatever followed it
    std::optional<std::string> longTarget;
    std::optional<std::string> range;
};

constexpr size_t kShortTargetLimit = 4096;

PreparedHead prepareHead(std::string buffer, size_t lineEnd, size_t headEnd);

}  // namespace stand_in
