// A dictionary of shared objects by text key, safe to use from several threads (the
// heat-map service's queue and the main thread).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sdk {

// Every operation takes the lock for itself alone. Taking it never blocks in the lock:
// a busy lock is tried again after 1 ms, so holders keep it only for one operation.
template <class Object>
class QXDictionary {
public:
    using ObjectPtr = std::shared_ptr<Object>;

    std::vector<std::string> allKeys() const {
        Locked hold(lock_);
        std::vector<std::string> keys;
        keys.reserve(table_.size());
        for (const auto& entry : table_) keys.push_back(entry.first);
        return keys;
    }

    size_t count() const {
        Locked hold(lock_);
        return table_.size();
    }

    // Null for the empty key (without locking) or a key not present.
    ObjectPtr objectForKey(const std::string& key) const {
        if (key.empty()) return nullptr;
        Locked hold(lock_);
        const auto it = table_.find(key);
        return it == table_.end() ? nullptr : it->second;
    }

    // Nothing for a null object or the empty key.
    void setObject(ObjectPtr object, const std::string& key) {
        if (!object || key.empty()) return;
        Locked hold(lock_);
        table_[key] = std::move(object);
    }

    void removeObjectForKey(const std::string& key) {
        Locked hold(lock_);
        table_.erase(key);
    }

    void removeAllObjects() {
        Locked hold(lock_);
        table_.clear();
    }

private:
    class Locked {
    public:
        explicit Locked(std::mutex& lock) : lock_(lock) {
            while (!lock_.try_lock()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ~Locked() { lock_.unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        std::mutex& lock_;
    };

    mutable std::mutex lock_;
    std::unordered_map<std::string, ObjectPtr> table_;
};

}  // namespace sdk
