// How a reply goes on the wire: byte ranges (206, 416) with If-Range, gzip only when asked,
// the "CheckCode" header and paced writes.
#pragma once

#include <httplib.h>

#include <string>

#include "map_server/MapServer.h"

namespace map_server {

struct Pacing {
    size_t chunkBytes = 0;  // 0: one write
    int pauseMs = 0;
};

void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Pacing& pacing);

std::string md5Hex(const std::string& data);

}  // namespace map_server
