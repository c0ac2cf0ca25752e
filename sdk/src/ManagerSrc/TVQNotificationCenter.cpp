#include "ManagerSrc/TVQNotificationCenter.h"

namespace sdk {

TVQNotificationCenter& TVQNotificationCenter::sharedInstance() {
    // Never destroyed: observers may be removed during static teardown.
    static TVQNotificationCenter* const instance = new TVQNotificationCenter;
    return *instance;
}

}  // namespace sdk
