/*
 * Clips a subject polygon against a clip polygon with a set operation and returns the result as
 * triangle strips. Each call loads the usable contours of both polygons with their bounding boxes,
 * drops rings whose boxes cannot affect the result, fills a bound table with the subject as
 * polygon 0 and the clip as polygon 1, and sweeps it into the strip builder. The strips are then
 * copied into one engine allocation that FreeTristrip releases. All working storage sits in a
 * per-thread workspace, which each call clears or reloads before use.
 */
#include "framework/map/clipper/TristripClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/map/clipper/ClipBounds.h"
#include "framework/map/clipper/ClipSweep.h"
#include "framework/map/clipper/StripBuilder.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

using _tavin_vi::CVMem;

namespace {

struct Box {
    float xmin, ymin, xmax, ymax;
    // The comparisons are inclusive, so boxes that only touch along an edge or at a corner still
    // count as meeting.
    bool Meets(const Box& o) const { return xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax && o.ymin <= ymax; }
};

// A contour needs a vertex array, at least three vertices and only finite coordinates; any other
// contour is skipped and the clip goes on without it.
bool IsUsable(const ClipVertexList& contour) {
    if (contour.count < 3 || !contour.vertices) return false;
    for (int i = 0; i < contour.count; ++i)
        if (!std::isfinite(contour.vertices[i].x) || !std::isfinite(contour.vertices[i].y)) return false;
    return true;
}

// The usable contours of a polygon with their bounding boxes.
struct Contours {
    std::vector<const ClipVertexList*> rings;
    std::vector<Box> boxes;
    std::vector<char> included;

    void Load(const ClipPolygon* polygon) {
        rings.clear();
        boxes.clear();
        // A null polygon or a null contour array gives no rings at all.
        const int count = polygon && polygon->contours ? polygon->contourCount : 0;
        for (int c = 0; c < count; ++c) {
            const ClipVertexList& ring = polygon->contours[c];
            if (!IsUsable(ring)) continue;
            Box box{ring.vertices[0].x, ring.vertices[0].y, ring.vertices[0].x, ring.vertices[0].y};
            for (int i = 1; i < ring.count; ++i) {
                box.xmin = std::min(box.xmin, ring.vertices[i].x);
                box.xmax = std::max(box.xmax, ring.vertices[i].x);
                box.ymin = std::min(box.ymin, ring.vertices[i].y);
                box.ymax = std::max(box.ymax, ring.vertices[i].y);
            }
            rings.push_back(&ring);
            boxes.push_back(box);
        }
        // Every ring starts included; only KeepThoseMeeting turns rings off.
        included.assign(rings.size(), 1);
    }

    bool AnyMeets(const Box& box) const {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Meets(box); });
    }

    // Keeps only the rings whose box meets a box of other.
    void KeepThoseMeeting(const Contours& other) {
        // When other holds no rings, AnyMeets is false for every box, so every ring here is
        // dropped.
        for (size_t i = 0; i < rings.size(); ++i) included[i] = other.AnyMeets(boxes[i]);
    }

    void AddTo(clipper::BoundTable& table, int polygon) const {
        for (size_t i = 0; i < rings.size(); ++i)
            if (included[i]) table.AddContour(rings[i]->vertices, rings[i]->count, polygon);
    }
};

// Everything a clip works in, kept per thread so that tessellating many small polygons
// does not allocate each time.
struct Workspace {
    Contours subjects, clips;
    clipper::BoundTable table;
    clipper::StripBuilder strips;
    clipper::ScanBeamSweep sweep;
};

thread_local Workspace t_workspace;

int ContourCount(const ClipPolygon* polygon) { return polygon ? polygon->contourCount : 0; }

// Copies the strips of three or more vertices into one engine allocation: the strip
// array followed by all their vertices (FreeTristrip frees that one block).
void WriteResult(const clipper::StripBuilder& strips, ClipTristrip* result) {
    result->stripCount = 0;
    result->strips = nullptr;
    size_t kept = 0, vertices = 0;
    for (int s = 0; s < strips.StripCount(); ++s) {
        // Strips of two or fewer vertices are skipped in both passes, so the size computed here
        // matches the layout written below.
        if (strips.VertexCount(s) <= 2) continue;
        ++kept;
        vertices += size_t(strips.VertexCount(s));
    }
    if (kept == 0) return;
    const size_t bytes = kept * sizeof(ClipVertexList) + vertices * sizeof(ClipVertex);
    // The allocator takes a 32-bit size; a larger result is left empty.
    if (bytes > UINT32_MAX) return;
    auto* block = static_cast<uint8_t*>(CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
    if (!block) return;
    auto* lists = reinterpret_cast<ClipVertexList*>(block);
    // The vertices follow the strip array in the same block: for strips of 4 and 5 vertices, the
    // block is 2 lists followed by 9 vertices.
    auto* next = reinterpret_cast<ClipVertex*>(block + kept * sizeof(ClipVertexList));
    for (int s = 0; s < strips.StripCount(); ++s) {
        const int count = strips.VertexCount(s);
        if (count <= 2) continue;
        strips.CopyStrip(s, next);
        lists[result->stripCount++] = {count, next};
        next += count;
    }
    result->strips = lists;
}

}  // namespace

void TristripClip(ClipOperation operation, const ClipPolygon* subject, const ClipPolygon* clip,
                  ClipTristrip* result) {
    if (!result) return;
    // The result is emptied first, so every early return leaves it empty.
    result->stripCount = 0;
    result->strips = nullptr;
    const int subjectCount = ContourCount(subject), clipCount = ContourCount(clip);
    // An empty subject leaves an intersection or a difference empty, and an empty clip leaves an
    // intersection empty; union and the other operations go on with one side empty.
    if ((subjectCount == 0 && clipCount == 0) ||
        (subjectCount == 0 && (operation == ClipIntersection || operation == ClipDifference)) ||
        (clipCount == 0 && operation == ClipIntersection))
        return;

    Workspace& w = t_workspace;
    w.subjects.Load(subject);
    w.clips.Load(clip);
    if (operation == ClipIntersection || operation == ClipDifference) {
        // Clip rings away from every subject ring cannot change the result; for an
        // intersection neither can subject rings away from every clip ring.
        w.clips.KeepThoseMeeting(w.subjects);
        if (operation == ClipIntersection) w.subjects.KeepThoseMeeting(w.clips);
    }
    w.table.Clear();
    w.subjects.AddTo(w.table, 0);
    w.clips.AddTo(w.table, 1);
    // Finish comes after every contour is added and before the sweep reads the table.
    w.table.Finish();
    w.strips.Clear();
    w.sweep.Run(w.table, operation, w.strips);
    WriteResult(w.strips, result);
}

void PolygonToTristrip(const ClipPolygon* polygon, ClipTristrip* result) {
    // A difference with a clip of no contours leaves the subject as it is, so this triangulates
    // the polygon itself.
    const ClipPolygon empty{0, nullptr, nullptr};
    TristripClip(ClipDifference, polygon, &empty, result);
}

void FreeTristrip(ClipTristrip* result) {
    if (!result) return;
    // One deallocation frees both the strip array and all vertices.
    CVMem::Deallocate(result->strips);  // the strips' vertices live in the same block
    result->stripCount = 0;
    result->strips = nullptr;
}

}  // namespace _tavin_framework
