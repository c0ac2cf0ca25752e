// A traffic tile decoded from its record: the road lines of each group with their style
// values, then the congestion state of a status block added to those values, and the
// entity of 2-D line layers the traffic layer draws.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"

namespace _tavin_framework {

class CBVDBEntiy;

// One group of a tile: its lines, each with its style value in the line's reserved word.
class CBVIDDataTMPElement {
public:
    CBVIDDataTMPElement() = default;
    CBVIDDataTMPElement(const CBVIDDataTMPElement&) = delete;
    CBVIDDataTMPElement& operator=(const CBVIDDataTMPElement&) = delete;
    virtual ~CBVIDDataTMPElement() { Clear(); }

    void Clear();
    // Room for count lines; false when memory runs out.
    bool Allocate(uint32_t count);
    // Line i of the room made by Allocate.
    CBVDBGeoBArc& Line(uint32_t i) { return block_[i]; }

    uint32_t totalLines = 0;
    _tavin_vi::CVArray<CBVDBGeoBArc*> lines;

private:
    CBVDBGeoBArc* block_ = nullptr;  // counted block of totalLines lines
};

// Geometry block: u16 G (> 0), G u32 group offsets from the block start; a group is u32 C
// and C u32 sub-group offsets from the group start; a sub-group is u32 style, i16 m, m i16
// record lengths and the m records of (u16 x, u16 y) pairs.
// Status block: u16 G (the geometry's), G u32 group offsets from the block start; a group is
// u16 line count (the group's) and the values packed from its third byte, most significant
// bits first, 2 or 4 bits a line.
// Every offset, count and length is checked against its block before it is followed, and
// nothing is allocated for more lines than the geometry block could hold. A failing parse
// or application leaves the entity cleared.
class CBVIDDataTMPEntity {
public:
    CBVIDDataTMPEntity() = default;
    CBVIDDataTMPEntity(const CBVIDDataTMPEntity&) = delete;
    CBVIDDataTMPEntity& operator=(const CBVIDDataTMPEntity&) = delete;
    virtual ~CBVIDDataTMPEntity() { Clear(); }

    void Clear();
    // The record's header, version entries and geometry. 0, or -1 (cleared).
    int ParseGeometry(const uint8_t* record, uint32_t length);
    // A record's status block added to the lines parsed before; the record's bits, status
    // version, stamp and validity taken over. 0, or -1 (cleared) for a record without a
    // status block, of another bound or group count, outdated, or whose groups do not fit.
    int ApplyStatus(const uint8_t* record, uint32_t length);
    // One layer of 2-D lines per group appended to entity, each line a copy under its style
    // value. The number of layers added.
    int AddLayersTo(CBVDBEntiy& entity) const;

    uint32_t geometryVersion = 0;
    uint16_t statusBits = 0;
    uint32_t statusVersion = 0;
    uint32_t timeStamp = 0;
    int16_t validity = 0;
    _tavin_vi::CVMapULongToULong entries{10};
    _tavin_vi::CVRect bound;
    _tavin_vi::CVArray<CBVIDDataTMPElement*> groups;

private:
    int Fail();
    bool ReadGroup(const uint8_t* block, uint32_t blockLength, uint32_t groupOffset, CBVIDDataTMPElement& element,
                   uint64_t& linesLeft);

    CBVIDDataTMPElement* groupBlock_ = nullptr;  // counted block of every group
    CBVIDVersionMapRef versionMap_;
};

}  // namespace _tavin_framework
