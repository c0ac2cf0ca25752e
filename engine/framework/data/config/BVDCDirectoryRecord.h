// One city or region of the city directory, with its sub-records.
#pragma once

#include <cstdint>

#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {
struct VJson;
}

namespace _tavin_framework {

// A value: copying copies the children into records of its own, so a copy outlives the
// directory it came from. Children are owned; a record survives a bitwise move (it sits by
// value in the engine's arrays).
class CBVDCDirectoryRecord {
public:
    // Sub-records deeper than this are dropped when read: a directory is a few levels deep,
    // and every walk over the tree recurses.
    static constexpr int kMaxDepth = 16;

    CBVDCDirectoryRecord() = default;
    CBVDCDirectoryRecord(const CBVDCDirectoryRecord& other) { *this = other; }
    CBVDCDirectoryRecord& operator=(const CBVDCDirectoryRecord& other);
    ~CBVDCDirectoryRecord() { Reset(); }

    // Every field to its default; the children are destroyed.
    void Reset();
    // Reads the record object: 1, or 0 when a required key is missing or of the wrong type
    // (the fields read so far stay). Children that fail to parse are dropped alone.
    int Parse(_tavin_vi::VJson* object, int depth = 0);

    // name or h contains key, or p begins with it (code units, case-sensitive).
    bool Matches(const _tavin_vi::CVString& key) const;
    // Depth first: this record, then each child's tree; null when no record has the id.
    const CBVDCDirectoryRecord* Find(int id) const;
    // Appends the records without children below (and including) record; 0 for a null out.
    static int CollectLeaves(const CBVDCDirectoryRecord* record, _tavin_vi::CVArray<const CBVDCDirectoryRecord*>* out);

    int32_t id = 0;
    _tavin_vi::CVString name;
    _tavin_vi::CVString p;  // the offline city file's stem
    _tavin_vi::CVString h;
    int32_t l = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t v = 0;
    int32_t s = -1;
    _tavin_vi::CVRect bounds;  // plane units, top above bottom
    int32_t its = 0;           // bit 0: real-time traffic
    int32_t dom = 0;           // non-zero: satellite imagery
    int32_t cl = -1;           // level class: 0 coarse, 2 fine
    int32_t vbak = 0;
    int32_t vlab = 0;
    _tavin_vi::CVArray<CBVDCDirectoryRecord*> children;
};

}  // namespace _tavin_framework
