// What the base-map builders share: the points of line and region objects, and style
// lookups through a draw object's owner layer.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoObjSet.h"
#include "framework/map/basemap/GridDrawObj.h"
#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

// A line or region object (types 4, 7, 8, 12), or null for any other object.
inline const CBVDBGeoPoints16* PointsOf(const CBVDBGeoObj* object) {
    if (!object) return nullptr;
    switch (object->geoType) {
        case kBVGeoArc:
        case kBVGeoRegion2D:
        case kBVGeoRegion3D:
        case kBVGeoArc3D:
            return static_cast<const CBVDBGeoPoints16*>(object);
        default:
            return nullptr;
    }
}

// Calls visit(points, count) for every object of set of one of the two types.
template <class Visit>
void ForEachPointObject(const CBVDBGeoObjSet& set, uint16_t type, uint16_t otherType, Visit visit) {
    const auto& objects = set.GetObjects();
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CBVDBGeoPoints16* object = PointsOf(objects[i]);
        if (!object || (object->geoType != type && object->geoType != otherType)) continue;
        visit(reinterpret_cast<const _VPointS3*>(object->GetPoints()), int(object->GetPointCount()));
    }
}

// The style record of the set's kind for id at level in mode, through the object's owner;
// null when there is none (the set is then not drawn).
template <class Record>
Record* FindStyle(const GridDrawObj& object, uint32_t kind, uint32_t styleId, int level, uint32_t mode) {
    IVStyleInterface* style = object.owner ? object.owner->GetStyleEngine() : nullptr;
    if (!style) return nullptr;
    return StyleRecordAs<Record>(style->GetStyle(styleId, level, kind, int(mode)));
}

}  // namespace _tavin_framework
