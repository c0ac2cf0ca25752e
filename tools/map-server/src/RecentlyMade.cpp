/*
 * The key is looked up under the lock, and a new key gets a shared future at once so concurrent
 * callers wait on it. The value is made outside the lock.
 */
#include "RecentlyMade.h"

#include <exception>

namespace map_server {

std::string RecentlyMade::get(const std::string& key, const std::function<std::string()>& make) {
    std::promise<std::string> making;
    std::shared_future<std::string> made;
    {
        std::lock_guard hold(mutex_);
        for (const auto& [k, value] : recent_)
            if (k == key) made = value;   // made, or being made by another request
        if (!made.valid()) {
            recent_.emplace_back(key, making.get_future().share());
            if (recent_.size() > kept_) recent_.pop_front();
        }
    }
    if (made.valid()) return made.get();
    try {
        std::string value = make();
        making.set_value(value);
        return value;
    } catch (...) {
        making.set_exception(std::current_exception());
        std::lock_guard hold(mutex_);
        // Removing the failed entry lets the next get make it again; callers already waiting
        // receive the exception.
        std::erase_if(recent_, [&](const auto& entry) { return entry.first == key; });
        throw;
    }
}

}  // namespace map_server
