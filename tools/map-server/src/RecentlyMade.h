// The last values made, by key, so that what many requests ask for at once is made once.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>

namespace map_server {

// Keeps the last `kept` values. A value asked for again while kept is not made again, and
// requests that ask together wait for the one that makes it (a ranged download asks for the
// same package on every socket at once). A make() that throws fails those waiting with it, and
// a later request tries again. Thread-safe.
class RecentlyMade {
public:
    explicit RecentlyMade(size_t kept) : kept_(kept) {}

    std::string get(const std::string& key, const std::function<std::string()>& make);

private:
    const size_t kept_;
    std::mutex mutex_;  // guards what follows
    std::deque<std::pair<std::string, std::shared_future<std::string>>> recent_;
};

}  // namespace map_server
