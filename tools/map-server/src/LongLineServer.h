// The HTTP server with room for long request lines. The system's HTTP library refuses request
// lines over 8 KB (414), while traffic-history requests name up to 400 tiles in one URL; this
// server reads the request line itself, hands the library a short stand-in target and puts
// the real one back before routing. One request per connection.
#pragma once

#include <httplib.h>

namespace map_server {

class LongLineServer : public httplib::Server {
public:
    static constexpr size_t kMaxRequestLine = 1 << 20;

private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace map_server
