#include "ReceivedBody.h"

#include <algorithm>
#include <cstring>

namespace http {

namespace {
// The most a request for room moves: a body read ahead stays put while the client takes it.
constexpr size_t kMostMoved = 16 * 1024;
}  // namespace

char* ReceivedBody::room(size_t length) {
    if (capacity_ - end_ >= length) return block_.get() + end_;
    const size_t held = size();
    if (capacity_ - held >= length) {
        if (held > kMostMoved) return nullptr;
        std::memmove(block_.get(), block_.get() + begin_, held);
    } else {
        // Uninitialised: the socket writes the room, and pages never written are never touched.
        std::unique_ptr<char[]> larger(new char[std::max(2 * capacity_, held + length)]);
        if (held) std::memcpy(larger.get(), block_.get() + begin_, held);
        capacity_ = std::max(2 * capacity_, held + length);
        block_ = std::move(larger);
    }
    begin_ = 0;
    end_ = held;
    return block_.get() + end_;
}

void ReceivedBody::keep(std::string_view bytes) {
    char* next = block_.get() + end_;
    // Behind the bytes kept before: at most a chunk's framing lies between.
    if (bytes.data() != next) std::memmove(next, bytes.data(), bytes.size());
    end_ += bytes.size();
}

size_t ReceivedBody::take(uint8_t* to, size_t maxLength) {
    const size_t count = std::min(size(), maxLength);
    if (count) std::memcpy(to, block_.get() + begin_, count);
    drop(count);
    return count;
}

size_t ReceivedBody::takeInto(std::vector<uint8_t>& out, size_t maxLength) {
    const size_t count = std::min(size(), maxLength);
    const auto* from = reinterpret_cast<const uint8_t*>(block_.get() + begin_);
    out.insert(out.end(), from, from + count);
    drop(count);
    return count;
}

void ReceivedBody::drop(size_t count) {
    begin_ += count;
    if (begin_ == end_) begin_ = end_ = 0;
}

}  // namespace http
