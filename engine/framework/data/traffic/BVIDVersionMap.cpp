/*
 * A single reference-counted version map shared by the whole process. Acquire and Release change
 * the instance and its count under one static mutex, while Raise, IsOutdated and Clear take the
 * map's own lock.
 */
#include "framework/data/traffic/BVIDVersionMap.h"

#include <mutex>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/traffic/BVIDTileRecord.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

std::mutex& InstanceLock() {
    // A function-local static, so the mutex is built on first use whatever order the statics start
    // in.
    static std::mutex lock;
    return lock;
}
CBVIDVersionMap* instance = nullptr;

}  // namespace

CBVIDVersionMap* CBVIDVersionMap::Acquire() {
    std::lock_guard<std::mutex> hold(InstanceLock());
    if (!instance) instance = _tavin_vi::VNew<CBVIDVersionMap>(V_FILE_LINE);
    if (instance) ++instance->references_;
    return instance;
}

void CBVIDVersionMap::Release(CBVIDVersionMap* map) {
    if (!map) return;
    std::lock_guard<std::mutex> hold(InstanceLock());
    // Only the last Release deletes the map and clears the instance, and the next Acquire then
    // makes a fresh one.
    if (--map->references_ > 0) return;
    if (map == instance) instance = nullptr;
    _tavin_vi::VDelete(map);
}

void CBVIDVersionMap::Raise(uint32_t key, uint32_t version) {
    CBVDBScopedLock hold(&lock_);
    uint32_t held = 0;
    // Versions only go up. With 5 held, Raise(key, 3) leaves 5 in place and Raise(key, 7) stores
    // 7.
    if (!versions_.Lookup(key, held) || held < version) versions_.SetAt(key, version);
}

bool CBVIDVersionMap::IsOutdated(const uint8_t* record, uint32_t entryCount) {
    CBVDBScopedLock hold(&lock_);
    bool outdated = false;
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint32_t key = 0, version = 0, held = 0;
        tagBVIDTileHeader::ReadEntry(record, i, key, version);
        // The loop does not stop at the first outdated entry, so every key the map lacks is
        // recorded.
        if (!versions_.Lookup(key, held))
            versions_.SetAt(key, version);
        else if (held > version)
            outdated = true;
    }
    return outdated;
}

void CBVIDVersionMap::Clear() {
    CBVDBScopedLock hold(&lock_);
    versions_.RemoveAll();
}

}  // namespace _tavin_framework
