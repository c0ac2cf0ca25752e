// The SDK's private notification centre: every SDK notification is posted and observed on
// it, never on the application's default centre.
#pragma once

#include <foundation/NotificationCenter.h>

namespace sdk {

// Made once, thread-safely, on first use; lives for the process. Delivery follows
// foundation::NotificationCenter (synchronous on the main thread).
class TVQNotificationCenter {
public:
    static TVQNotificationCenter& sharedInstance();
    foundation::NotificationCenter& defaultCenter() { return center_; }

    TVQNotificationCenter(const TVQNotificationCenter&) = delete;
    TVQNotificationCenter& operator=(const TVQNotificationCenter&) = delete;

private:
    TVQNotificationCenter() = default;
    foundation::NotificationCenter center_;
};

}  // namespace sdk
