// How a reply goes on the wire: byte ranges (206, 416) with If-Range, gzip only when asked,
// the "CheckCode" header and paced writes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "RecentlyMade.h"
#include "map_server/MapServer.h"

namespace map_server {

// Parks a reply once it has written a set number of body bytes, until released: a test's
// way of having a download in flight at a known point. One reply parks per arming.
class ReplyHold {
public:
    void arm(size_t afterBytes);
    // How much of length bytes from offset may go before the hold point.
    size_t limit(size_t offset, size_t length) const;
    // Before writing at offset: parks while the armed hold point is reached.
    void passAt(size_t offset);
    // Waits until a reply is parked; false when none is within patience.
    bool waitUntilParked(std::chrono::milliseconds patience);
    void release();
    // Parked replies go on and nothing parks any more: the server is stopping.
    void shutDown();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool parked_ = false;
    bool released_ = false;
    bool shutDown_ = false;
    size_t at_ = 0;
};

struct Pacing {
    size_t chunkBytes = 0;  // 0: one write
    int pauseMs = 0;
    std::shared_ptr<ReplyHold> hold;  // null: none
    // Waits between pieces; false once the server stops, and the rest goes without pauses.
    std::function<bool(int milliseconds)> pause;
};

// gzipForms keeps the gzip form of recent bodies by their entity tag.
void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Pacing& pacing,
                RecentlyMade& gzipForms);

std::string md5Hex(const std::string& data);

}  // namespace map_server
