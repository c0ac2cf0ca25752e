// A dataset's disk store closed, and opened again as it was, under the lock that guards every
// use of it: the map control closes the stores while their files are worked on outside the
// engine, and opens them again afterwards.
#pragma once

#include "framework/data/common/BVDBScopedLock.h"
#include "vi/com/datastorage/VDataStorage.h"

namespace _tavin_framework {

// store is read under the lock, so a store being reset is never touched. 0 without a store.
inline int CloseStoreLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store) {
    CBVDBScopedLock hold(&lock);
    return store ? store->Close() : 0;
}

inline int ReopenStoreLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store) {
    CBVDBScopedLock hold(&lock);
    return store ? store->ReOpen() : 0;
}

}  // namespace _tavin_framework
