// Holds up to three engine mutexes for one scope, taken in the given order and released in
// reverse: the map control's lock order made a habit.
#pragma once

#include <initializer_list>

#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CScopedLocks {
public:
    CScopedLocks(std::initializer_list<_tavin_vi::CVMutex*> mutexes) {
        for (_tavin_vi::CVMutex* m : mutexes) {
            if (count_ == kMost) break;
            m->Lock();
            held_[count_++] = m;
        }
    }
    ~CScopedLocks() {
        while (count_ > 0) held_[--count_]->Unlock();
    }
    CScopedLocks(const CScopedLocks&) = delete;
    CScopedLocks& operator=(const CScopedLocks&) = delete;

private:
    static constexpr int kMost = 3;
    _tavin_vi::CVMutex* held_[kMost] = {};
    int count_ = 0;
};

}  // namespace _tavin_framework
