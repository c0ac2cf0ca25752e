// Reading a request body in the poll loop as its bytes arrive: a known length, or chunks that are
// decoded on the way.
#pragma once

#include <cstddef>
#include <string>

#include "RequestHead.h"

namespace stand_in {

class BodyReader {
public:
    enum class State { More, Done, Malformed, TooLarge };

    // A chunked body over maxBytes once decoded, or with more than maxBytes of chunk lines and
    // trailer fields, is too large.
    BodyReader(BodyFraming framing, size_t maxBytes);

    // Takes what it can from buffer at `at`, moving `at` past it; once Done, `at` stands just
    // past the body (the start of whatever follows it).
    State read(const std::string& buffer, size_t& at);
    // The body, decoded; whole once read() said Done.
    std::string& body() { return body_; }

private:
    enum class Step { SizeLine, Data, DataEnd, Trailer, Finished };
    // Collects one line up to its CR LF; true once it is whole (in line_).
    bool takeLine(const std::string& buffer, size_t& at);
    State chunked(const std::string& buffer, size_t& at);

    BodyFraming framing_;
    size_t maxBytes_;
    std::string body_;
    Step step_ = Step::SizeLine;
    std::string line_;
    size_t left_ = 0;         // bytes of the current chunk still to come
    size_t framingBytes_ = 0; // chunk lines and trailer fields read
};

}  // namespace stand_in
