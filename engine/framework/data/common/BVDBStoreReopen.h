// A dataset's disk store closed, opened again as it was, or committed once its batch has
// waited its age, under the lock that guards every use of it: the map control closes the
// stores while their files are worked on outside the engine and opens them again
// afterwards, and its data thread commits what is due.
#pragma once

#include "framework/data/common/BVDBScopedLock.h"
#include "vi/com/datastorage/VDataStorage.h"

namespace _tavin_framework {

// operation(*store) under the lock; store is read under it, so a store being reset is never
// touched. 0 without a store.
template <class Operation>
int UseStoreLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store, Operation operation) {
    CBVDBScopedLock hold(&lock);
    return store ? operation(*store) : 0;
}

inline int CloseStoreLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store) {
    return UseStoreLocked(lock, store, [](IVDataStorageInterface& s) { return s.Close(); });
}

inline int ReopenStoreLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store) {
    return UseStoreLocked(lock, store, [](IVDataStorageInterface& s) { return s.ReOpen(); });
}

inline int CommitStoreIfDueLocked(_tavin_vi::CVMutex& lock, IVDataStorageInterface* const& store) {
    return UseStoreLocked(lock, store, [](IVDataStorageInterface& s) { return s.CommitIfDue(); });
}

}  // namespace _tavin_framework
