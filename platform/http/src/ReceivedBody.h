// The decoded body bytes a read stream holds for its client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace http {

// One block that the socket is read into: the body stays where it lands (chunk framing is
// squeezed out behind it), so its bytes are copied once, when the client takes them. The
// block grows to hold what is read ahead; room after the body is made by moving the body to
// the front only when little of it is left. Lives on the stream's thread.
class ReceivedBody {
public:
    size_t size() const { return end_ - begin_; }

    // Room for at least `length` bytes after the body, made by a larger block or by moving
    // the body to the front; null when that would move more than a little of it (the client
    // is to take some first).
    char* room(size_t length);
    // Makes bytes that lie in the room, at or after its start, the body's next bytes.
    void keep(std::string_view bytes);

    // Moves up to maxLength bytes from the front of the body to `to`; returns the count.
    size_t take(uint8_t* to, size_t maxLength);
    // Moves up to maxLength bytes from the front of the body onto the end of `out`.
    size_t takeInto(std::vector<uint8_t>& out, size_t maxLength);

private:
    void drop(size_t count);

    std::unique_ptr<char[]> block_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace http
