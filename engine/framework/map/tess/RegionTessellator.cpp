/*
 * Builds drawable geometry for a map polygon ring, with two routes. Fill triangles come from the
 * ring copied into floats, handed to the clipper's polygon-to-tristrip conversion, and turned
 * strip by strip into triangles with 16-bit indices. Walls are built straight from the ring's own
 * edges. Both routes first drop rings that are null, too short, or below the minimum height. Each
 * thread reuses its own float buffer for the copy.
 */
#include "framework/map/tess/RegionTessellator.h"

#include <cmath>
#include <cstdlib>

#include "framework/map/clipper/TristripClip.h"
#include "vi/vos/VBuffer.h"

namespace _tavin_framework {

namespace {

// Only the first point's height is compared. For example, minHeight 10 with ring[0].z 8 skips the
// ring, while minHeight 0 never skips for height.
bool BelowMinimum(const _VPointS3* ring, unsigned count, unsigned minHeight) {
    return !ring || count < 3 || (minHeight != 0 && ring[0].z < int(minHeight));
}

// The float copy of the ring, kept per thread.
thread_local _tavin_vi::CVBuffer t_ringScratch;

}  // namespace

bool TessellateRegion(VertexArray& vertices, IndexArray& indices, const _VPointS3* ring, unsigned count,
                      unsigned minHeight, float heightScale, int indexBase) {
    // A skipped ring counts as success, because there is nothing to append.
    if (BelowMinimum(ring, count, minHeight)) return true;
    // Keeps count * sizeof(ClipVertex) from wrapping the 32-bit size passed to GetBuffer.
    if (count > 0xFFFFFFFFu / sizeof(ClipVertex)) return false;
    auto* points = reinterpret_cast<ClipVertex*>(t_ringScratch.GetBuffer(uint32_t(count * sizeof(ClipVertex))));
    if (!points) return false;
    for (unsigned i = 0; i < count; ++i) points[i] = {float(ring[i].x), float(ring[i].y)};
    // Every fill vertex takes the first point's height, so the fill lies flat.
    const short height = ScaledHeight(ring[0].z, heightScale);

    int notHole = 0;
    ClipVertexList contour{int(count), points};
    const ClipPolygon polygon{1, &notHole, &contour};
    ClipTristrip strips{0, nullptr};
    PolygonToTristrip(&polygon, &strips);
    // The vertex total is summed in 64 bits so that many strips cannot overflow it. The fit test
    // below uses this total before anything is appended.
    int64_t needed = 0;
    for (int s = 0; s < strips.stripCount; ++s) needed += strips.strips[s].count;
    // Indices are 16-bit: the last vertex of the ring must stay below 65536 in the run.
    const bool fits = int64_t(vertices.GetSize()) - indexBase + needed <= 65536;
    for (int s = 0; fits && s < strips.stripCount; ++s) {
        const ClipVertexList& strip = strips.strips[s];
        // The base is recomputed per strip, because earlier strips have already grown the array.
        // It is relative to the run's first vertex.
        const int base = vertices.GetSize() - indexBase;
        for (int k = 0; k < strip.count; ++k)
            vertices.Add({short(std::trunc(strip.vertices[k].x)), short(std::trunc(strip.vertices[k].y)), height});
        // A strip of n vertices gives n - 2 triangles from consecutive triples, with no winding
        // swap. For n = 5 they are (0,1,2), (1,2,3) and (2,3,4).
        for (int k = 0; k + 2 < strip.count; ++k) {
            indices.Add((unsigned short)(base + k));
            indices.Add((unsigned short)(base + k + 1));
            indices.Add((unsigned short)(base + k + 2));
        }
    }
    // The clipper's strips are freed whether or not they fit.
    FreeTristrip(&strips);
    return fits;
}

void ExtrudeWalls(VertexArray& vertices, ColourArray& colours, const _VPointS3* ring, unsigned count,
                  unsigned colour, unsigned minHeight, float heightScale) {
    if (BelowMinimum(ring, count, minHeight)) return;
    const unsigned alpha = colour & 0xFF000000u;
    for (unsigned i = 0; i < count; ++i) {
        const _VPointS3& p = ring[i];
        // The modulo closes the ring, pairing the last point with the first.
        const _VPointS3& q = ring[(i + 1) % count];
        if (OnTileBorder(p, q)) continue;
        const short hp = ScaledHeight(p.z, heightScale);
        const short hq = ScaledHeight(q.z, heightScale);
        // Two triangles: (p ground, q ground, p top) and (q top, p top, q ground).
        const _VPointS3 wall[6] = {{p.x, p.y, 0}, {q.x, q.y, 0}, {p.x, p.y, hp},
                                   {q.x, q.y, hq}, {p.x, p.y, hp}, {q.x, q.y, 0}};
        // A wall facing 30 degrees is lit fully (225); walls turned away keep 180.
        const float angle = std::atan2(float(q.y - p.y), float(q.x - p.x)) - 0.5235988f;
        // 0.5235988 rad is 30 degrees. An edge heading 30 or 210 degrees gives |cos| 1 and a shade
        // of 225. One heading 120 degrees gives 0, which is raised to 180.
        const int lit = std::abs(int(std::trunc(std::cos(angle) * 225.0)));
        const unsigned shade = unsigned(lit < 180 ? 180 : lit);
        // The shade fills the low three bytes, with the colour's alpha above them.
        const unsigned grey = shade | shade << 8 | shade << 16 | alpha;
        for (const _VPointS3& v : wall) {
            vertices.Add(v);
            colours.Add(grey);
        }
    }
}

}  // namespace _tavin_framework
