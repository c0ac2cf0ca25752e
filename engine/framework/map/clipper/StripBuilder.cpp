#include "framework/map/clipper/StripBuilder.h"

#include <cstddef>

namespace _tavin_framework::clipper {

void StripBuilder::Clear() {
    nodes_.clear();
    strips_.clear();
    open_.clear();
    next_.clear();
}

void StripBuilder::Push(OpenStrip& o, double x, double y) {
    Chain& chain = strips_[std::size_t(o.strip)];
    const int node = int(nodes_.size());
    nodes_.push_back({{float(x), float(y)}, -1});
    if (chain.tail >= 0)
        nodes_[std::size_t(chain.tail)].next = node;
    else
        chain.head = node;
    chain.tail = node;
    ++chain.count;
}

void StripBuilder::CopyStrip(int strip, ClipVertex* out) const {
    for (int node = strips_[std::size_t(strip)].head; node >= 0; node = nodes_[std::size_t(node)].next)
        *out++ = nodes_[std::size_t(node)].vertex;
}

// Each new vertex makes a triangle with the last one on the other side and the one
// before; sides alternate, so a second bend in a row on one side first takes the point
// of the opposite side at that height (that side is straight there).
void StripBuilder::EmitRung(OpenStrip& o, bool left, bool right, double xl, double xr, double y) {
    if (left && right) {
        if (o.last == Side::Left) {
            Push(o, xr, y);
            Push(o, xl, y);
            o.last = Side::Left;
        } else {
            Push(o, xl, y);
            Push(o, xr, y);
            o.last = Side::Right;
        }
    } else if (left) {
        if (o.last == Side::Left) Push(o, xr, y);
        Push(o, xl, y);
        o.last = Side::Left;
    } else if (right) {
        if (o.last == Side::Right) Push(o, xl, y);
        Push(o, xr, y);
        o.last = Side::Right;
    }
}

void StripBuilder::Start(const Span& span, double y) {
    OpenStrip o{int(strips_.size()), span.leftEdge, span.rightEdge, span.xlTop, span.xrTop, 0, Side::Both};
    strips_.emplace_back();
    if (span.xlBottom == span.xrBottom)
        Push(o, span.xlBottom, y);  // a local minimum: one apex for both sides
    else
        EmitRung(o, true, true, span.xlBottom, span.xrBottom, y);
    next_.push_back(o);
}

void StripBuilder::Close(OpenStrip& o) {
    if (o.xl == o.xr)
        Push(o, o.xl, o.y);
    else
        EmitRung(o, true, true, o.xl, o.xr, o.y);
}

void StripBuilder::AddSubBeam(double yBottom, double yTop, const std::vector<Span>& spans) {
    next_.clear();
    std::size_t i = 0, j = 0;
    while (i < open_.size() || j < spans.size()) {
        if (j == spans.size() || (i < open_.size() && open_[i].xl < spans[j].xlBottom)) {
            Close(open_[i++]);
            continue;
        }
        const Span& span = spans[j];
        if (i == open_.size() || span.xlBottom < open_[i].xl) {
            Start(span, yBottom);
            ++j;
            continue;
        }
        OpenStrip& o = open_[i];
        if (o.xr == span.xrBottom && o.xr > o.xl) {
            // The same piece goes on: a vertex only where a side changes edge.
            EmitRung(o, span.leftEdge != o.leftEdge, span.rightEdge != o.rightEdge, o.xl, o.xr, yBottom);
            next_.push_back(o);
            ++i;
            ++j;
        } else if (o.xr <= span.xrBottom) {
            Close(open_[i++]);  // the span may still continue the next open strip
        } else {
            Start(span, yBottom);
            ++j;
        }
    }
    for (std::size_t k = 0; k < next_.size(); ++k) {
        // next_ lists the spans' strips in span order: take over their tops.
        OpenStrip& o = next_[k];
        o.leftEdge = spans[k].leftEdge;
        o.rightEdge = spans[k].rightEdge;
        o.xl = spans[k].xlTop;
        o.xr = spans[k].xrTop;
        o.y = yTop;
    }
    open_.swap(next_);
}

void StripBuilder::Finish() {
    for (OpenStrip& o : open_) Close(o);
    open_.clear();
}

}  // namespace _tavin_framework::clipper
