// Joins the pieces of street names that cross unit borders into one label along the street.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDBGeoLayer;

// One arc of one line label. Points and pointers are borrowed from the units' entities.
struct CBVDTLableRecord {
    int32_t firstX, firstY;  // world end points, computed when first needed
    int32_t lastX, lastY;
    uint32_t computed;
    uint32_t styleId;
    const uint16_t* text;  // the label's 23 text units
    const CBVDBID* unit;
    CBVDBGeoObj* arc;       // type 4 or 12
    CBVDTLableRecord* previous;  // its last point is this record's first
    CBVDTLableRecord* next;      // its first point is this record's last
};

// The records of one style id.
class CBVDTLableTable {
public:
    explicit CBVDTLableTable(uint32_t style) : styleId(style) {}
    // Links the record with those of equal text whose end meets its start (or the reverse),
    // then appends it.
    void Add(CBVDTLableRecord* record);

    uint32_t styleId;
    _tavin_vi::CVArray<CBVDTLableRecord*> records;
};

// Used on the map data thread only. Clear, Collect each unit's line-label layers, Build into a
// fresh label entity; the units' entities must live until Build has run, and the merged labels
// live until the next Clear (the label entity holds them by pointer).
class CBVDTLableMerger {
public:
    static constexpr int kPoolSize = 800;
    static constexpr int kMaxChainParts = 258;

    CBVDTLableMerger() = default;
    CBVDTLableMerger(const CBVDTLableMerger&) = delete;
    CBVDTLableMerger& operator=(const CBVDTLableMerger&) = delete;
    ~CBVDTLableMerger() { Clear(); }

    void Clear();
    // A record for every resolved arc of every label of layer (type 5 or 13) shown at the
    // unit's level; an 801st arc is dropped. 1 when any table exists afterwards.
    int Collect(const CBVDBID* unit, CBVDBGeoLayer* layer);
    // Adds a type-6 layer to an entity without layers and fills it with one merged label per
    // chain head (thinned when the squared tolerance is at least 2). 1 when labels were built.
    int Build(CBVDBEntiy* labels, _tavin_vi::CVBuffer& scratch);

private:
    CBVDTLableTable* TableOf(uint32_t styleId);

    _tavin_vi::CVArray<CBVDTLableTable*> tables_;
    CBVDTLableRecord pool_[kPoolSize] = {};
    int used_ = 0;
    CBVDBGeoMArcLable* merged_ = nullptr;  // counted block of the last build
};

}  // namespace _tavin_framework
