// Writing to a connection: what is given goes whole, or the caller hears that it did not.
#pragma once

#include <cstddef>
#include <string_view>

namespace stand_in {

// Sends what the socket takes now, without waiting: the count of bytes it took.
size_t sendWithoutWaiting(int fd, std::string_view bytes);

// Sends all of bytes, waiting for room at most waitMs each time the peer has taken nothing:
// false when the connection fails or a wait runs out (the rest is not sent).
bool sendWhole(int fd, std::string_view bytes, int waitMs);

}  // namespace stand_in
