// Holds a recursive engine lock for a scope, waiting as long as it takes.
#pragma once

#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// A null mutex is ignored. Not copyable; unlocks when the scope ends.
class CBVDBScopedLock {
public:
    explicit CBVDBScopedLock(_tavin_vi::CVMutex* mutex) : mutex_(mutex) {
        if (mutex_) mutex_->Lock(_tavin_vi::kVWaitForever);
    }
    ~CBVDBScopedLock() {
        if (mutex_) mutex_->Unlock();
        mutex_ = nullptr;
    }
    CBVDBScopedLock(const CBVDBScopedLock&) = delete;
    CBVDBScopedLock& operator=(const CBVDBScopedLock&) = delete;

private:
    _tavin_vi::CVMutex* mutex_;
};

}  // namespace _tavin_framework
