/*
 * Turns a line of 16-bit points into ribbon geometry in two forms, mitred colour ribbons and
 * textured ribbons, each as strips or as indexed triangles. Both kinds emit vertex pairs through
 * RibbonWriter, which appends positions and (u, v), adds bridge vertices only for strips, and adds
 * triangles only when indexed. The mitred builder uses the angles at each joint to choose either
 * one pair on the bisector or two pairs on the segment normals. The textured builder first puts
 * truncated segment lengths into a per-thread array, then spreads v along the line and caps it at
 * a final value.
 */
#include "framework/map/basemap/Ribbons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace _tavin_framework {

namespace {

// Guards divisions by a zero length: for repeated points the direction (0, 0) divided by 1e-5
// gives a zero normal rather than NaN.
constexpr float kMinDivisor = 1.0e-5f;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kThreeHalfPi = 3 * std::numbers::pi_v<float> / 2;

struct Vec {
    float x, y;
};

Vec Minus(const _VPointS3& a, const _VPointS3& b) { return {float(a.x - b.x), float(a.y - b.y)}; }
float Length(Vec d) { return std::sqrt(d.x * d.x + d.y * d.y); }

// Direction of d in [0, 2 pi).
float Angle(Vec d) {
    const float length = std::max(Length(d), kMinDivisor);
    // acos only gives [0, pi], so downward directions are reflected: (0, -1) gives pi/2 and
    // becomes 3 pi / 2.
    const float angle = std::acos(std::clamp(d.x / length, -1.0f, 1.0f));
    return d.y < 0 ? 2 * std::numbers::pi_v<float> - angle : angle;
}

// The left normal and the forward vector of a segment, each of length h over divisor.
struct SegmentFrame {
    Vec normal, forward;
};
SegmentFrame FrameOf(Vec d, float divisor, float h) {
    divisor = std::max(divisor, kMinDivisor);
    // For d (3, 4), divisor 5 and h 2: normal (-1.6, 1.2) and forward (1.2, 1.6).
    return {{-d.y / divisor * h, d.x / divisor * h}, {d.x / divisor * h, d.y / divisor * h}};
}

// Appends ribbon vertices with their texture coordinates, bridges in strip form and
// triangles in indexed form.
class RibbonWriter {
public:
    RibbonWriter(GridDrawObj& object, bool indexed, int vertexBase)
        : object_(object), indexed_(indexed), base_(vertexBase) {}

    // A vertex that only joins strips.
    void Bridge(const _VPointS3& p, Vec offset, float u, float v) {
        if (!indexed_) Vertex(p, offset, u, v);
    }
    void Vertex(const _VPointS3& p, Vec offset, float u, float v) {
        object_.ribbonVerts.Add({float(p.x) + offset.x, float(p.y) + offset.y, float(p.z)});
        object_.ribbonTexCoords.Add(u);
        object_.ribbonTexCoords.Add(v);
    }
    // The pair p + a (u 0) and p + b (u 1) at v, and in indexed form its two triangles.
    void Pair(const _VPointS3& p, Vec a, Vec b, float va, float vb) {
        // The pair's index is local to the run's vertex base, so it fits 16 bits.
        const int k = object_.ribbonVerts.GetSize() - base_;
        Vertex(p, a, 0, va);
        Vertex(p, b, 1, vb);
        if (indexed_ && pairs_ > 0) {
            // The second pair, at k 2 and 3, adds (1, 0, 2) and (1, 2, 3); the first pair adds
            // nothing.
            for (int index : {k - 1, k - 2, k, k - 1, k, k + 1}) object_.ribbonIndices.Add(uint16_t(index));
        }
        ++pairs_;
    }
    void Pair(const _VPointS3& p, Vec a, Vec b, float v) { Pair(p, a, b, v, v); }

private:
    GridDrawObj& object_;
    bool indexed_;
    int base_;
    // One writer serves one ribbon, so its first pair starts no triangles.
    int pairs_ = 0;
};

Vec Negated(Vec v) { return {-v.x, -v.y}; }
Vec Sum(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }

void AppendMitred(GridDrawObj& object, const _VPointS3* p, int n, float h, bool caps, bool indexed, int vertexBase) {
    if (!p || n < 2) return;
    RibbonWriter out(object, indexed, vertexBase);
    auto frame = [&](int segment) {
        const Vec d = Minus(p[segment + 1], p[segment]);
        return FrameOf(d, Length(d), h);
    };

    const SegmentFrame first = frame(0);
    const Vec n0 = first.normal, t0 = first.forward;
    if (!caps) {
        // The bridge repeats the first vertex so the previous strip joins this one through
        // degenerate triangles.
        out.Bridge(p[0], Negated(n0), 0, 0.5f);
        out.Pair(p[0], Negated(n0), n0, 0.5f);
    } else {
        const Vec back = Negated(t0);
        out.Bridge(p[0], Sum(back, Negated(n0)), 0, 1.0f);
        // A cap pair sits h behind the first point at v 1.0, before the pair on the point itself.
        out.Pair(p[0], Sum(back, Negated(n0)), Sum(back, n0), 1.0f);
        out.Pair(p[0], Negated(n0), n0, 0.5f);
    }

    for (int i = 1; i + 1 < n; ++i) {
        const float a1 = Angle(Minus(p[i - 1], p[i]));
        const float a2 = Angle(Minus(p[i + 1], p[i]));
        const float delta = a2 - a1;
        // a1 points back to the previous point and a2 on to the next. For (0,0), (1,0), (2,0), a1
        // is pi and a2 is 0, so delta -pi lies in the band of turns of 90 degrees or less.
        if ((delta >= kHalfPi && delta <= kThreeHalfPi) || (delta >= -kThreeHalfPi && delta <= -kHalfPi)) {
            // Turned by 90 degrees or less: one pair on the bisector.
            const float b = (a1 + a2) / 2;
            // Continuing that line: b is pi/2 and m is h / cos(pi) = -h, so the mitre is (0, -h),
            // the same as the straight ribbon's -N side.
            const float m = h / std::cos(kHalfPi - delta / 2);
            const Vec mitre{m * std::cos(b), m * std::sin(b)};
            out.Pair(p[i], mitre, Negated(mitre), 0.5f);
        } else {
            // At a sharp turn, each segment keeps its own pair at the point, and the two quads
            // meet there.
            const Vec in = frame(i - 1).normal, outgoing = frame(i).normal;
            out.Pair(p[i], Negated(in), in, 0.5f);
            out.Pair(p[i], Negated(outgoing), outgoing, 0.5f);
        }
    }

    const SegmentFrame last = frame(n - 2);
    const Vec nl = last.normal, tl = last.forward;
    out.Pair(p[n - 1], Negated(nl), nl, 0.5f);
    if (!caps) {
        // The bridge repeats the last vertex so the next strip can join.
        out.Bridge(p[n - 1], nl, 0, 0.5f);
    } else {
        // A cap pair sits h past the end at v 1.0, and its +N vertex is the bridge.
        out.Pair(p[n - 1], Sum(tl, Negated(nl)), Sum(tl, nl), 1.0f);
        out.Bridge(p[n - 1], Sum(tl, nl), 0, 1.0f);
    }
}

// Segment distances of the textured form: float lengths truncated to whole units (never
// below the smallest divisor). Per thread: the builders run on the data thread.
thread_local _tavin_vi::CVArray<float> t_distances;

void AppendTextured(GridDrawObj& object, const _VPointS3* p, int n, float repeat, float h, bool indexed,
                    int vertexBase) {
    if (!p || n < 2 || !(repeat > 0)) return;
    // If the array cannot grow, nothing is appended.
    if (!t_distances.SetSize(n - 1)) return;
    float lengthSum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const float length = Length(Minus(p[i + 1], p[i]));
        lengthSum += length;
        // A length of 3.7 is stored as 3, and 0.4 as 1e-5.
        t_distances[i] = std::max(std::trunc(length), kMinDivisor);
    }
    const float total = lengthSum / repeat;
    // A total of 3.3 repeats ends at v 3, while 3.6 stays 3.6.
    const float vmax = total - std::floor(total) < 0.5f ? std::floor(total) : total;
    auto normal = [&](int segment) { return FrameOf(Minus(p[segment + 1], p[segment]), t_distances[segment], h).normal; };

    RibbonWriter out(object, indexed, vertexBase);
    const Vec n0 = normal(0);
    out.Bridge(p[0], Negated(n0), 0, 0);
    out.Pair(p[0], Negated(n0), n0, 0);
    float along = 0;
    for (int i = 1; i + 1 < n; ++i) {
        along += t_distances[i - 1];
        // The lengths of whole segments add up in along, and v never passes vmax.
        const float v = std::min(along / repeat, vmax);
        const Vec in = normal(i - 1), outgoing = normal(i);
        out.Pair(p[i], Negated(in), in, v);
        out.Pair(p[i], Negated(outgoing), outgoing, v);
    }
    const Vec nl = normal(n - 2);
    const float v = std::min((along + t_distances[n - 2]) / repeat, vmax);
    out.Pair(p[n - 1], Negated(nl), nl, v);
    // Vertex rather than Bridge, so this copy is appended in both forms.
    out.Vertex(p[n - 1], nl, 0, v);
}

}  // namespace

// Strips use no indices, so the vertex base is 0.
void AppendRibbon(GridDrawObj& object, const _VPointS3* points, int count, float halfWidth, bool squareCaps) {
    AppendMitred(object, points, count, halfWidth, squareCaps, false, 0);
}

void AppendRibbonIndexed(GridDrawObj& object, const _VPointS3* points, int count, float halfWidth, bool squareCaps,
                         int vertexBase) {
    AppendMitred(object, points, count, halfWidth, squareCaps, true, vertexBase);
}

void AppendTexturedRibbon(GridDrawObj& object, const _VPointS3* points, int count, float repeatLength,
                          float halfWidth) {
    AppendTextured(object, points, count, repeatLength, halfWidth, false, 0);
}

void AppendTexturedRibbonIndexed(GridDrawObj& object, const _VPointS3* points, int count, float repeatLength,
                                 float halfWidth, int vertexBase) {
    AppendTextured(object, points, count, repeatLength, halfWidth, true, vertexBase);
}

}  // namespace _tavin_framework
