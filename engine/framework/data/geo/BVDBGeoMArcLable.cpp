/*
 * A merged label gathers unit and arc pairs through AddPart, and Merge turns their 16-bit local
 * points into one CVMem array of world (x, y, 0) triples, then forgets the parts. FreePoints,
 * called by Reset and by Merge, releases the array before new points are built. Rarefy thins it in
 * place, and assignment copies text and points but not pending parts, since Reset empties them.
 */
#include "framework/data/geo/BVDBGeoMArcLable.h"

#include <cstring>

#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBWorld.h"
#include "framework/data/tools/BVDBLineSimplifier.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;

namespace _tavin_framework {
namespace {

// Only types 4 and 12 are read as point lists; anything else gives null, so Merge skips it.
const CBVDBGeoPoints16* LineOf(const CBVDBGeoObj* arc) {
    if (!arc || (arc->geoType != kBVGeoArc && arc->geoType != kBVGeoArc3D)) return nullptr;
    return static_cast<const CBVDBGeoPoints16*>(arc);
}

}  // namespace

CBVDBGeoMArcLable& CBVDBGeoMArcLable::operator=(const CBVDBGeoMArcLable& other) {
    // Without this guard Reset would free the points about to be copied.
    if (this == &other) return *this;
    Reset();
    CBVDBGeoObj::operator=(other);
    std::memcpy(text, other.text, sizeof text);
    if (!other.points || other.pointCount == 0) return *this;
    points = static_cast<int32_t*>(CVMem::Allocate(other.byteSize, V_FILE_LINE));
    // On a failed allocation the label keeps the copied text and base fields but has no points,
    // with both counts 0.
    if (!points) return *this;
    std::memcpy(points, other.points, other.byteSize);
    pointCount = other.pointCount;
    byteSize = other.byteSize;
    return *this;
}

void CBVDBGeoMArcLable::FreePoints() {
    CVMem::Deallocate(points);
    points = nullptr;
    pointCount = 0;
    byteSize = 0;
}

void CBVDBGeoMArcLable::Reset() {
    FreePoints();
    std::memset(text, 0, sizeof text);
    partArcs_.RemoveAll();
    partUnits_.RemoveAll();
}

int CBVDBGeoMArcLable::AddPart(const CBVDBID* unit, CBVDBGeoObj* arc) {
    if (!unit || !arc) return 0;
    partUnits_.Add(unit);
    partArcs_.Add(arc);
    return 1;
}

int CBVDBGeoMArcLable::Merge() {
    const int parts = partArcs_.GetSize();
    if (parts < 1 || parts != partUnits_.GetSize()) return 0;
    uint32_t total = 0;
    for (int i = 0; i < parts; ++i) {
        const CBVDBGeoPoints16* line = LineOf(partArcs_[i]);
        if (!line || line->pointCount == 0) continue;
        // The first non-empty part adds all its points, each later one all but its first, which
        // overwrites the previous last: parts of 5, 3 and 4 points give 5 + 2 + 3 = 10.
        total += total == 0 ? line->pointCount : line->pointCount - 1u;
    }
    FreePoints();
    // The count is 16-bit: a chain longer than that keeps its first 65535 points.
    if (total > 65535) total = 65535;
    if (total > 0) {
        points = static_cast<int32_t*>(CVMem::Allocate(total * 12, V_FILE_LINE));
        // On this failure the parts are kept and the label has no points.
        if (!points) return 0;
    }
    uint32_t written = 0;
    for (int i = 0; i < parts; ++i) {
        const CBVDBGeoPoints16* line = LineOf(partArcs_[i]);
        if (!line || line->pointCount == 0) continue;
        const CBVDBID& unit = *partUnits_[i];
        uint32_t at = written == 0 ? 0 : written - 1;
        for (uint32_t k = 0; k < line->pointCount && at < total; ++k, ++at) {
            points[3 * at] = BVDBLocalToWorld(unit.bound.left, line->points[3 * k], unit.coordLevel);
            points[3 * at + 1] = BVDBLocalToWorld(unit.bound.bottom, line->points[3 * k + 1], unit.coordLevel);
            points[3 * at + 2] = 0;
        }
        written = at;
    }
    // With every part empty or skipped, total stays 0: nothing is allocated, the label ends with
    // no points and 1 is returned.
    pointCount = uint16_t(written);
    byteSize = written * 12;
    partArcs_.RemoveAll();
    partUnits_.RemoveAll();
    return 1;
}

int CBVDBGeoMArcLable::Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) {
    if (points) CBVDBLineSimplifier().Simplify32(points, byteSize, pointCount, tolerance, scratch);
    return 1;
}

void CBVDBGeoMArcLable::CopyFrom(const CBVDBGeoObj& other) {
    if (auto* o = dynamic_cast<const CBVDBGeoMArcLable*>(&other)) *this = *o;
}

}  // namespace _tavin_framework
