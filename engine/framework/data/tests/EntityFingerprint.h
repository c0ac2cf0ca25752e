// A text form of everything an entity holds (layers, sets, objects with their points, texts
// and values), so entities read along different roads can be compared whole.
#pragma once

#include <sstream>
#include <string>

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/geo/BVDBGeoRegion.h"

namespace datatest {

// Appends one object as " {geoType/levelMask ...}" and picks the fields to write by geoType. A
// type the switch does not list writes only its type and mask, so two such objects that differ in
// anything else give the same text.
inline void DescribeObject(std::ostringstream& out, const _tavin_framework::CBVDBGeoObj& object) {
    using namespace _tavin_framework;
    out << " {" << object.geoType << "/" << int(object.levelMask);
    switch (object.geoType) {
        case kBVGeoPointLable: {
            const auto& p = static_cast<const CBVDBGeoMPointLable&>(object);
            out << " " << p.x << "," << p.y << " " << p.valueA << " " << p.valueB << " " << p.priority << " "
                << int(p.rank);
            // The text ends at the first zero code unit or after 23 units, whichever comes first,
            // and each unit is written as a number rather than as a character.
            for (int i = 0; i < 23 && p.text[i]; ++i) out << " " << p.text[i];
            break;
        }
        case kBVGeoArc:
        case kBVGeoArc3D:
        case kBVGeoRegion2D:
        case kBVGeoRegion3D: {
            const auto& line = static_cast<const CBVDBGeoPoints16&>(object);
            // points holds three numbers per point, so a line of 4 points writes 12 numbers.
            for (int i = 0; i < 3 * line.pointCount; ++i) out << " " << line.points[i];
            break;
        }
        case kBVGeoArcLable:
        case kBVGeoArc3DLable: {
            const auto& label = static_cast<const CBVDBGeoBArcLable&>(object);
            out << " " << label.value;
            for (int i = 0; i < 23 && label.text[i]; ++i) out << " " << label.text[i];
            // An arc label recurses into each arc it references, so the referenced geometry
            // becomes part of the label's own text.
            for (int i = 0; i < label.GetArcs().GetSize(); ++i) DescribeObject(out, *label.GetArcs()[i]);
            break;
        }
        case kBVGeoImage: {
            const auto& image = static_cast<const CBVDBGeoImage&>(object);
            out << " " << image.value1 << "," << image.value2 << " " << image.packedLength << " " << image.width << "x"
                << image.height;
            break;
        }
        default:
            break;
    }
    out << "}";
}

// Builds the text in layer, set and object order. Two fingerprints therefore match only when both
// entities list the same things in the same order.
inline std::string Fingerprint(const _tavin_framework::CBVDBEntiy& entity) {
    std::ostringstream out;
    out << "status " << entity.status;
    for (int l = 0; l < entity.GetLayerCount(); ++l) {
        const auto* layer = entity.GetLayer(l);
        out << "\nlayer " << layer->GetLayerType();
        for (int s = 0; s < layer->GetSetCount(); ++s) {
            const auto* set = layer->GetSet(s);
            out << "\n set " << set->GetGeoType() << " style " << set->GetStyleId() << ":";
            const auto& objects = set->GetObjects();
            // Null slots in a set's object list are skipped, so a dropped object leaves no trace
            // beyond the set's header.
            for (int i = 0; i < objects.GetSize(); ++i)
                if (objects[i]) DescribeObject(out, *objects[i]);
        }
    }
    return out.str();
}

}  // namespace datatest
