// Named notifications between objects that do not know each other, delivered on
// the main thread.
#pragma once

#include "foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace foundation {

struct Notification {
    std::string name;
    const void* sender = nullptr;   // compared by address only, never dereferenced
    Value userInfo;
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationRegistry;

// One observation. Removes it when destroyed or on remove(); outliving the centre
// is harmless. Remove on the main thread: a delivery already running elsewhere is
// not waited for.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken();

    void remove();
    bool isActive() const;

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<NotificationRegistry> registry, uint64_t id);
    std::weak_ptr<NotificationRegistry> registry_;
    uint64_t id_ = 0;
};

// Posting on the main thread delivers at once, before post() returns; posting on
// another thread queues the delivery on the main loop (without a main loop
// installed, delivery happens on the posting thread). Observers run in the order
// they were added. An observer added during a delivery is not called for it; one
// removed during a delivery is not called after its removal. Thread-safe.
class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The application's centre.
    static NotificationCenter& defaultCenter();

    // Observes `name` posted by `sender`, or by anyone when `sender` is null.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* sender, NotificationHandler handler);

    void post(std::string name, const void* sender = nullptr, Value userInfo = {});
    void post(Notification notification);

private:
    std::shared_ptr<NotificationRegistry> registry_;
};

}  // namespace foundation
