// The entities of one level that answer a view, with the bound they cover.
#pragma once

#include "framework/data/geo/BVDBEntiy.h"

namespace _tavin_framework {

// Holds entities by pointer: their owner is the dataset's cache, until a cache that lets an
// entity go while the set still lists it hands it over (Adopt); the set then frees it when
// it is cleared.
class CBVDBEntiySet {
public:
    CBVDBEntiySet() = default;
    CBVDBEntiySet(const CBVDBEntiySet&) = delete;
    CBVDBEntiySet& operator=(const CBVDBEntiySet&) = delete;
    virtual ~CBVDBEntiySet() { Clear(); }

    // Level 0, bound emptied, entities dropped (those taken over destroyed).
    void Clear();
    // Refused (0) for null or an entity whose bound is empty; the bound grows to cover it.
    int Add(CBVDBEntiy* entity);
    // Refused (0) for an empty rectangle; the first one is copied, later ones united.
    int AddRect(const _tavin_vi::CVRect& rect);
    // 1 when the set lists the entity and now owns it; 0 (nothing taken) otherwise.
    int Adopt(CBVDBEntiy* entity);
    void SetLevel(uint16_t level) { level_ = level; }
    uint16_t GetLevel() const { return level_; }
    bool IsValid() const { return !bound_.IsRectEmpty(); }
    const _tavin_vi::CVRect& GetBound() const { return bound_; }
    _tavin_vi::CVArray<CBVDBEntiy*>& GetEntities() { return entities_; }

private:
    uint16_t level_ = 0;
    _tavin_vi::CVRect bound_;
    _tavin_vi::CVArray<CBVDBEntiy*> entities_;
    CBVDBOwnedBlocks<CBVDBEntiy> owned_;
};

}  // namespace _tavin_framework
