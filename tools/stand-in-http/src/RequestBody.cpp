/*
 * Turns the bytes after a request head into the body, across as many read() calls as it takes them
 * to arrive. A length-framed body is copied until it reaches its length. A chunked one moves
 * through step_ from size line to data to its CR LF and back, until a zero-size chunk leads to
 * trailer lines and the blank line. line_ keeps a partial line between calls, so a line split
 * across reads is joined.
 */
#include "RequestBody.h"

#include <algorithm>
#include <charconv>

#include "HeaderText.h"

namespace stand_in {
namespace {

// "1a3" or "1a3;name=value": the chunk's size; nullopt when not hex digits or too large.
std::optional<size_t> chunkSize(std::string_view line) {
    // With no ';', find returns npos and min keeps the whole line; digits overflowing size_t make
    // from_chars fail, and any non-hex character leaves stop short of the end.
    const size_t end = std::min(line.find(';'), line.size());
    const std::string_view digits = trimmedSpaces(line.substr(0, end));
    size_t size = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
    return size;
}

}  // namespace

BodyReader::BodyReader(BodyFraming framing, size_t maxBytes) : framing_(framing), maxBytes_(maxBytes) {}

BodyReader::State BodyReader::read(const std::string& buffer, size_t& at) {
    if (framing_.kind == BodyFraming::Kind::Chunked) return chunked(buffer, at);
    const size_t wanted = framing_.kind == BodyFraming::Kind::Length ? framing_.length : 0;
    // With no framing, wanted is 0, so nothing is taken and Done comes at once; with length 10, 4
    // held and 100 available, 6 are taken.
    const size_t taken = std::min(wanted - body_.size(), buffer.size() - at);
    body_.append(buffer, at, taken);
    at += taken;
    return body_.size() == wanted ? State::Done : State::More;
}

bool BodyReader::takeLine(const std::string& buffer, size_t& at) {
    const size_t end = buffer.find('\n', at);
    const size_t stop = end == std::string::npos ? buffer.size() : end + 1;
    line_.append(buffer, at, stop - at);
    framingBytes_ += stop - at;
    at = stop;
    if (end == std::string::npos) return false;
    line_.resize(line_.size() - 1);  // the LF; the CR is checked by the caller
    return true;
}

BodyReader::State BodyReader::chunked(const std::string& buffer, size_t& at) {
    while (at < buffer.size()) {
        switch (step_) {
        case Step::SizeLine: {
            if (!takeLine(buffer, at)) break;
            if (!line_.ends_with('\r')) return State::Malformed;
            const std::optional<size_t> size = chunkSize(std::string_view(line_).substr(0, line_.size() - 1));
            line_.clear();
            if (!size) return State::Malformed;
            // Subtracting rather than adding cannot overflow, because body_ stays within
            // maxBytes_: with 100 allowed and 90 held, a size line "b" (11) is TooLarge.
            if (*size > maxBytes_ - body_.size()) return State::TooLarge;
            left_ = *size;
            step_ = left_ == 0 ? Step::Trailer : Step::Data;
            break;
        }
        case Step::Data: {
            const size_t taken = std::min(left_, buffer.size() - at);
            body_.append(buffer, at, taken);
            at += taken;
            left_ -= taken;
            if (left_ == 0) step_ = Step::DataEnd;
            break;
        }
        case Step::DataEnd:
            if (!takeLine(buffer, at)) break;
            // A chunk's data must be followed by exactly CR LF.
            if (line_ != "\r") return State::Malformed;
            line_.clear();
            step_ = Step::SizeLine;
            break;
        case Step::Trailer:
            if (!takeLine(buffer, at)) break;
            if (!line_.ends_with('\r')) return State::Malformed;
            if (line_ == "\r") {
                line_.clear();
                step_ = Step::Finished;
                return State::Done;
            }
            // Trailer fields are read past: nothing here asks for them.
            line_.clear();
            break;
        case Step::Finished: return State::Done;
        }
        // Checked after every step, so a line still waiting for its LF is bounded too.
        if (framingBytes_ > maxBytes_) return State::TooLarge;
    }
    return step_ == Step::Finished ? State::Done : State::More;
}

}  // namespace stand_in
