// The process-wide traffic version map: the newest version heard for each version key, so
// that a newer reply outdates records stored before it.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// One per process, made by the first Acquire and destroyed by the last Release; every
// operation takes the map's own lock, so the socket worker and the data thread share it.
class CBVIDVersionMap {
public:
    static CBVIDVersionMap* Acquire();
    static void Release(CBVIDVersionMap* map);

    // Keeps version for key when the key is absent or holds a smaller one.
    void Raise(uint32_t key, uint32_t version);
    // Whether a record with these version entries is outdated: the map holds a greater
    // version for one of its keys. Keys the map lacks are added with the record's version.
    bool IsOutdated(const uint8_t* record, uint32_t entryCount);
    // Forgets every key (tests start each case afresh).
    void Clear();

    // Made and destroyed through Acquire and Release only.
    CBVIDVersionMap() { lock_.Create(); }
    CBVIDVersionMap(const CBVIDVersionMap&) = delete;
    CBVIDVersionMap& operator=(const CBVIDVersionMap&) = delete;

private:
    _tavin_vi::CVMutex lock_;
    _tavin_vi::CVMapULongToULong versions_{10};
    int references_ = 0;
};

// Holds a reference on the version map for as long as it lives.
class CBVIDVersionMapRef {
public:
    CBVIDVersionMapRef() : map_(CBVIDVersionMap::Acquire()) {}
    ~CBVIDVersionMapRef() { CBVIDVersionMap::Release(map_); }
    CBVIDVersionMapRef(const CBVIDVersionMapRef&) : CBVIDVersionMapRef() {}
    CBVIDVersionMapRef& operator=(const CBVIDVersionMapRef&) { return *this; }
    CBVIDVersionMap* operator->() const { return map_; }
    CBVIDVersionMap* Get() const { return map_; }

private:
    CBVIDVersionMap* map_;
};

}  // namespace _tavin_framework
