/*
 * Delivers named notifications to handlers registered by name and an optional sender. A registry
 * held by shared_ptr keeps the observers. ObserverToken holds the registry weakly and removes its
 * observer when destroyed or moved over, so a token that outlives its centre does nothing. Posting
 * delivers at once on the main thread, or when no main loop exists; otherwise it posts the
 * delivery to the main loop, capturing the registry weakly. Delivery copies the matching observers
 * under the lock and calls their handlers outside it.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/RunLoop.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace foundation {

class NotificationRegistry {
public:
    uint64_t add(std::string name, const void* sender, NotificationHandler handler) {
        auto observer = std::make_shared<Observer>();
        observer->name = std::move(name);
        observer->sender = sender;
        observer->handler = std::move(handler);
        std::lock_guard lock(mutex_);
        observer->id = nextId_++;
        observers_.push_back(std::move(observer));
        return observers_.back()->id;
    }

    void remove(uint64_t id) {
        std::shared_ptr<Observer> removed;   // its handler is released outside the lock
        std::lock_guard lock(mutex_);
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if ((*it)->id != id) continue;
            (*it)->active.store(false);
            removed = std::move(*it);
            observers_.erase(it);
            return;
        }
    }

    bool contains(uint64_t id) const {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_)
            if (observer->id == id) return true;
        return false;
    }

    void deliver(const Notification& notification) {
        // matching() returns copies taken under the lock, so handlers run without the mutex and
        // may add or remove observers, themselves included, without deadlocking.
        for (const auto& observer : matching(notification))
            if (observer->active.load()) observer->handler(notification);
    }

private:
    struct Observer {
        uint64_t id = 0;
        std::string name;
        const void* sender = nullptr;
        NotificationHandler handler;
        std::atomic<bool> active{true};
    };

    // Names must be equal. A null observer sender matches any sender; otherwise the two pointers
    // must be equal.
    std::vector<std::shared_ptr<Observer>> matching(const Notification& notification) const {
        std::vector<std::shared_ptr<Observer>> found;
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_)
            if (observer->name == notification.name && (!observer->sender || observer->sender == notification.sender))
                found.push_back(observer);
        return found;
    }

    mutable std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::vector<std::shared_ptr<Observer>> observers_;
};

ObserverToken::ObserverToken(std::weak_ptr<NotificationRegistry> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

// The moved-from token is left with id 0 and an empty registry pointer, so its destructor removes
// nothing; ids start at 1.
ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this == &other) return *this;
    // Removes this token's own observer before it takes over the other's.
    remove();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

ObserverToken::~ObserverToken() { remove(); }

void ObserverToken::remove() {
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

bool ObserverToken::isActive() const {
    const auto registry = registry_.lock();
    // False once the centre is gone or after remove().
    return registry && registry->contains(id_);
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<NotificationRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: objects that post as they go (screens taking their leave) may still be torn
    // down with the other static objects at exit.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* sender, NotificationHandler handler) {
    const uint64_t id = registry_->add(std::move(name), sender, std::move(handler));
    return ObserverToken(registry_, id);
}

void NotificationCenter::post(std::string name, const void* sender, Value userInfo) {
    post(Notification{std::move(name), sender, std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    if (!RunLoop::hasMain() || RunLoop::isMainThread()) {
        registry_->deliver(notification);
        return;
    }
    // A centre destroyed before the main loop gets to it drops the delivery.
    RunLoop::main().post([weak = std::weak_ptr(registry_), notification = std::move(notification)] {
        if (auto registry = weak.lock()) registry->deliver(notification);
    });
}

}  // namespace foundation
