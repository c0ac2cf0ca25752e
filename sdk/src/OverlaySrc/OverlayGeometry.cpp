// Wide lines, caps and polygon triangles of the GL overlay views.
#include "OverlaySrc/OverlayGeometry.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <numbers>

#include "framework/map/clipper/TristripClip.h"

namespace sdk {
namespace {

constexpr float kMinLength = 1e-5f;
constexpr float kDegree = 0.017453292f;
constexpr double kPi = std::numbers::pi;
// Indices are 16 bits wide.
constexpr size_t kMaxBatchVertices = 65536;

// The pair across segment a->b at q: its right side first.
void appendOffsetPair(const _VPointF3& a, const _VPointF3& b, const _VPointF3& q, float h,
                      std::vector<_VPointF3>& strip) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::max(std::sqrt(dx * dx + dy * dy), kMinLength);
    const float ox = h * dy / length, oy = h * -dx / length;
    strip.push_back({q.x + ox, q.y + oy, q.z});
    strip.push_back({q.x - ox, q.y - oy, q.z});
}

// The direction from `from` to `to` in [0, 2 pi); false when the two coincide.
bool directionOf(const _VPointF3& from, const _VPointF3& to, double& angle) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return false;
    angle = std::acos(std::clamp(dx / length, -1.0, 1.0));
    if (dy < 0) angle = 2 * kPi - angle;
    return true;
}

}  // namespace

void appendWideLineStrip(const std::vector<_VPointF3>& p, float h, std::vector<_VPointF3>& strip) {
    const size_t n = p.size();
    if (n < 2) return;
    appendOffsetPair(p[0], p[1], p[0], h, strip);
    for (size_t i = 1; i + 1 < n; ++i) {
        double back = 0, ahead = 0;
        const bool defined = directionOf(p[i], p[i - 1], back) && directionOf(p[i], p[i + 1], ahead);
        const double turn = ahead - back;
        const double size = std::abs(turn);
        if (defined && size >= kPi / 2 && size <= 3 * kPi / 2) {
            const double mid = (back + ahead) / 2;
            const double distance = h / std::cos(kPi / 2 - turn / 2);
            const float ox = float(distance * std::cos(mid)), oy = float(distance * std::sin(mid));
            strip.push_back({p[i].x + ox, p[i].y + oy, p[i].z});
            strip.push_back({p[i].x - ox, p[i].y - oy, p[i].z});
            continue;
        }
        appendOffsetPair(p[i - 1], p[i], p[i], h, strip);
        appendOffsetPair(p[i], p[i + 1], p[i], h, strip);
    }
    appendOffsetPair(p[n - 2], p[n - 1], p[n - 1], h, strip);
}

void appendHalfDisc(float awayX, float awayY, float h, std::vector<_VPointF3>& fan, int segments) {
    // The cosines and sines of whole steps, made once: each rim vertex turns the start
    // direction by its step instead of asking for its own cosine and sine.
    static const auto steps = [] {
        std::array<std::pair<double, double>, 200> table{};
        for (size_t k = 0; k < table.size(); ++k) table[k] = {std::cos(k * double(kDegree)), std::sin(k * double(kDegree))};
        return table;
    }();
    const float dx = awayX == 0 ? kMinLength : awayX;
    if (segments > 0) {
        // The rim starts a quarter turn from the line's direction (dx, awayY), on the side
        // away from it: the same start as below, without the trigonometry.
        const double t = double(awayY) / dx, across = 1 / std::sqrt(1 + t * t);
        const double c0 = dx > 0 ? -t * across : t * across, s0 = dx > 0 ? across : -across;
        // Thousands of caps of one size a frame share the cosines and sines of their steps.
        static std::vector<std::pair<double, double>> equalSteps;
        if (equalSteps.size() != size_t(segments) + 1) {
            equalSteps.resize(size_t(segments) + 1);
            for (int k = 0; k <= segments; ++k) equalSteps[size_t(k)] = {std::cos(kPi * k / segments), std::sin(kPi * k / segments)};
        }
        for (const auto& [ck, sk] : equalSteps) fan.push_back({float(h * (c0 * ck - s0 * sk)), float(h * (s0 * ck + c0 * sk)), 0});
        return;
    }
    const float start = std::atan(awayY / dx) + (dx > 0 ? float(kPi / 2) : -float(kPi / 2));
    const double c0 = std::cos(start), s0 = std::sin(start);
    const float end = start + float(kPi);
    size_t k = 0;
    for (float a = start; a <= end && k < steps.size(); a += kDegree, ++k) {
        const auto [ck, sk] = steps[k];
        fan.push_back({float(h * (c0 * ck - s0 * sk)), float(h * (s0 * ck + c0 * sk)), 0});
    }
}

int capSegmentsFor(float pixels) {
    constexpr double kTolerance = 1.0 / 2;   // pixels between the rim's chords and the circle
    constexpr int kDegreeSegments = 180;
    if (!(pixels > kTolerance / 2)) return 2;
    // Thousands of lines a frame share a width: the last answer serves again.
    thread_local float lastPixels = 0;
    thread_local int lastSegments = 2;
    if (pixels == lastPixels) return lastSegments;
    // A chord of angle t lies r (1 - cos(t / 2)) inside the circle.
    const double widest = 2 * std::acos(1 - kTolerance / pixels);
    const double needed = std::ceil(kPi / widest);
    lastPixels = pixels;
    lastSegments = needed >= kDegreeSegments ? 0 : std::max(2, int(needed));
    return lastSegments;
}

std::vector<IndexedTriangles> tessellatePolygon(const std::vector<_VPointF3>& points) {
    std::vector<IndexedTriangles> batches;
    if (points.size() < 3) return batches;
    std::vector<_tavin_framework::ClipVertex> ring(points.size());
    for (size_t i = 0; i < points.size(); ++i) ring[i] = {points[i].x, points[i].y};
    _tavin_framework::ClipVertexList contour{int(ring.size()), ring.data()};
    int notHole = 0;
    const _tavin_framework::ClipPolygon polygon{1, &notHole, &contour};
    _tavin_framework::ClipTristrip strips{0, nullptr};
    _tavin_framework::PolygonToTristrip(&polygon, &strips);

    const float z = std::trunc(points[0].z);
    batches.emplace_back();
    for (int s = 0; s < strips.stripCount; ++s) {
        const _tavin_framework::ClipVertexList& strip = strips.strips[s];
        // A strip longer than a batch has room for goes on in the next batch from its
        // last two vertices.
        for (int from = 0; from + 2 < strip.count;) {
            IndexedTriangles* batch = &batches.back();
            if (kMaxBatchVertices - batch->vertices.size() < 3) batch = &batches.emplace_back();
            const int take = int(std::min<size_t>(size_t(strip.count - from), kMaxBatchVertices - batch->vertices.size()));
            const size_t base = batch->vertices.size();
            for (int k = 0; k < take; ++k)
                batch->vertices.push_back({strip.vertices[from + k].x, strip.vertices[from + k].y, z});
            for (int j = 0; j + 2 < take; ++j)
                batch->indices.insert(batch->indices.end(),
                                      {uint16_t(base + j), uint16_t(base + j + 1), uint16_t(base + j + 2)});
            from += take - 2;
        }
    }
    _tavin_framework::FreeTristrip(&strips);
    if (batches.back().indices.empty()) batches.pop_back();
    return batches;
}

}  // namespace sdk
