/*
 * Keeps weak references to parked connections by stream id under one mutex: take hands a parked
 * connection to a new owner, park marks it idle, and release lets only its owner close the
 * transport and purge it.
 */
#include "ConnectionPool.h"

namespace http {

ConnectionPool& ConnectionPool::shared() {
    // Never destroyed: streams may still be closing on their own threads
    // while the process exits.
    static ConnectionPool* pool = new ConnectionPool;
    return *pool;
}

std::shared_ptr<Connection> ConnectionPool::take(uint32_t id, const std::string& key, const void* newOwner) {
    std::lock_guard lock(mutex_);
    auto it = parked_.find(id);
    if (it == parked_.end()) return nullptr;
    auto connection = it->second.lock();
    parked_.erase(it);
    // The entry is erased before these checks, so a stale, busy, closed or wrongly keyed entry is
    // dropped, and a second take of the same id finds nothing.
    if (!connection || !connection->idle || !connection->transport || connection->key != key) return nullptr;
    connection->idle = false;
    connection->owner = newOwner;
    return connection;
}

void ConnectionPool::park(uint32_t id, const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    connection->idle = true;
    parked_[id] = connection;
}

void ConnectionPool::release(const std::shared_ptr<Connection>& connection, const void* owner) {
    std::unique_ptr<Transport> closing;
    {
        std::lock_guard lock(mutex_);
        if (connection->owner != owner) return;
        connection->owner = nullptr;
        connection->idle = false;
        // Moved out so the transport is destroyed after the lock is released.
        closing = std::move(connection->transport);
        for (auto it = parked_.begin(); it != parked_.end();) {
            auto c = it->second.lock();
            it = (!c || c == connection) ? parked_.erase(it) : std::next(it);
        }
    }
}

bool ConnectionPool::isOwner(const std::shared_ptr<Connection>& connection, const void* owner) {
    std::lock_guard lock(mutex_);
    return connection->owner == owner;
}

}  // namespace http
