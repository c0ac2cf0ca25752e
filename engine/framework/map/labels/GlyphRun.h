// A name laid along a road glyph by glyph, in plane units: the road traced from a start for
// the name's length, the glyph centres spread along the trace, and the slide of the start
// along the road until a stretch straight enough (and free) is found.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace _tavin_framework {

struct tagPlanePoint {
    double x = 0;
    double y = 0;
};

// The glyphs of a name as it would be placed: the origin (the start of the trace, each
// coordinate truncated to an integer) and, per glyph, its centre relative to the origin
// and the road's direction there (degrees counter-clockwise from the plane's x axis).
struct tagGlyphRun {
    int32_t originX = 0;
    int32_t originY = 0;
    std::vector<float> offsetX;
    std::vector<float> offsetY;
    std::vector<float> angles;
};

// Bends of more than this between two stretches of a trace refuse it.
constexpr double kMaxGlyphBendDegrees = 15.0;

// The road from start (on the segment that ends at run[next]) for length: start, every
// road point passed (repeats skipped), and the point where length is used up. False when
// the road ends first.
bool TraceAlongRun(const tagPlanePoint* run, int count, tagPlanePoint start, int next, double length,
                   std::vector<tagPlanePoint>& trace);

// Spreads glyphs of advance along the trace: glyph i's centre lies (i + 1) x advance
// along it, on the stretch whose end (plus half an advance) it has not passed, turned
// like that stretch. False when the first stretch has no length, a joint bends by more
// than kMaxGlyphBendDegrees, or not every glyph found a place.
bool FitGlyphsAlongTrace(const std::vector<tagPlanePoint>& trace, int glyphs, double advance, tagGlyphRun& out);

// Slides a name of glyphs x advance along a run of plane points: starts at the first
// point, then every step further along the road (a segment that the start has passed
// hands over to the next one, step along it), tracing and fitting at each start until
// accept takes a fitted run. The step is advance truncated, at least 1, so every slide
// ends. False when the name reached the end of the run unplaced.
bool SlideGlyphsAlongRun(const tagPlanePoint* run, int count, int glyphs, double advance,
                         const std::function<bool(const tagGlyphRun&)>& accept, tagGlyphRun& placed);

// How the glyph at one position of a drawn name is drawn: which character of the name, the
// angle of its quad (degrees counter-clockwise), and whether its image is turned by half a
// turn inside the quad.
struct tagGlyphPlacement {
    int character = 0;
    float degrees = 0;
    bool turned = false;
};

// Draws a name so that it reads upright from the first and last glyph centres on the window
// (y downward): a name steeper than 45 degrees is turned a quarter further, and one running
// right to left (or, steep, bottom to top) is read from its far end with each glyph turned
// half a turn. Each position keeps the angle stored for it.
void PlanUprightGlyphs(float firstX, float firstY, float lastX, float lastY, const float* angles, int count,
                       tagGlyphPlacement* out);

}  // namespace _tavin_framework
