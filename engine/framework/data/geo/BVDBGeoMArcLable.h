// A line label merged at run time (type 6) from arcs of several units, in world units.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDBGeoMArcLable : public CBVDBGeoObj {
public:
    static constexpr int kTextUnits = 23;

    CBVDBGeoMArcLable() { geoType = kBVGeoMergedArcLable; }
    CBVDBGeoMArcLable(const CBVDBGeoMArcLable& other) : CBVDBGeoObj(other) { *this = other; }
    // Copies text and points; the parts being merged are not copied.
    CBVDBGeoMArcLable& operator=(const CBVDBGeoMArcLable& other);
    ~CBVDBGeoMArcLable() override { Reset(); }

    // Merged labels come from no record: 0.
    int Read(const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) override;
    void CopyFrom(const CBVDBGeoObj& other) override;

    // Empties text, points and parts.
    void Reset();
    // Adds the next arc of the chain and the unit it lies in; 0 when either is missing.
    int AddPart(const CBVDBID* unit, CBVDBGeoObj* arc);
    // Turns the parts into one list of world points, each part's first point written over
    // the previous part's last; parts of other types than 4 and 12 are skipped. 1, or 0 when
    // there are no parts or memory runs out.
    int Merge();

    uint16_t text[kTextUnits] = {};
    uint16_t pointCount = 0;
    uint32_t byteSize = 0;
    int32_t* points = nullptr;  // (x, y, 0) triples

private:
    void FreePoints();

    _tavin_vi::CVArray<CBVDBGeoObj*> partArcs_;
    _tavin_vi::CVArray<const CBVDBID*> partUnits_;
};

}  // namespace _tavin_framework
