// Open connections kept between responses, found again by stream id: the
// stand-in for the platform streams' "StreamID" sharing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Transport.h"

namespace http {

// One socket (with TLS when secure). `key` names what it is connected to, so
// a stream never takes a connection to somewhere else. `owner` is the stream
// that may close it; a stream that takes a parked connection becomes its owner.
struct Connection {
    std::unique_ptr<Transport> transport;
    std::string key;
    const void* owner = nullptr;
    bool idle = false;   // between responses, parked under its stream id
};

class ConnectionPool {
public:
    static ConnectionPool& shared();

    // Takes the idle connection parked under id when it goes to `key`.
    std::shared_ptr<Connection> take(uint32_t id, const std::string& key, const void* newOwner);
    void park(uint32_t id, const std::shared_ptr<Connection>& connection);
    // Called by a closing stream: the connection closes unless another stream
    // has taken it over.
    void release(const std::shared_ptr<Connection>& connection, const void* owner);
    bool isOwner(const std::shared_ptr<Connection>& connection, const void* owner);

private:
    std::mutex mutex_;
    std::unordered_map<uint32_t, std::weak_ptr<Connection>> parked_;
};

}  // namespace http
