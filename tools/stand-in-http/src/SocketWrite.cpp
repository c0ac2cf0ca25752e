#include "SocketWrite.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace stand_in {

size_t sendWithoutWaiting(int fd, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += size_t(n);
        else if (n == 0 || errno != EINTR) break;
    }
    return sent;
}

bool sendWhole(int fd, std::string_view bytes, int waitMs) {
    for (size_t sent = sendWithoutWaiting(fd, bytes); sent < bytes.size();
         sent += sendWithoutWaiting(fd, bytes.substr(sent))) {
        // A failed connection reports an error or hang-up at once; a full one, room or nothing.
        pollfd room{fd, POLLOUT, 0};
        int ready;
        while ((ready = poll(&room, 1, waitMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

}  // namespace stand_in
