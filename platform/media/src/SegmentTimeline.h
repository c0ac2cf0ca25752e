// Where loaded segments lie on an item's timeline (90 kHz ticks from time 0). A segment's own
// times count while they go on from where it was expected to start: after the segment before it,
// or (after a jump, or where a live list moved on) where the playlist's durations put it. At a
// discontinuity, or when its times fall back or leap far ahead of that, the segment starts where
// it was expected instead. So a stream whose times restart, repeat or leap still plays forward,
// and loading measures what it holds ahead in media time, whatever the playlist claims.
#pragma once

#include <cstdint>

#include "SegmentDemuxer.h"

namespace media {

inline constexpr int64_t kTicksPerSecond = 90000;

// The loading thread's; one per pipeline.
class SegmentTimeline {
public:
    // The first segment's `firstPts` is time 0.
    explicit SegmentTimeline(int64_t firstPts) : rawReference_(firstPts) {}

    // The item tick at which `segment.firstPts` lies; later packets of the segment follow it
    // (`start + tickDifference(pts, segment.firstPts)`).
    int64_t place(const DemuxedSegment& segment, bool discontinuity, int64_t expected) {
        // Streams start sound a little before pictures, so a segment may begin a little early.
        constexpr int64_t kEarliest = kTicksPerSecond;
        constexpr int64_t kLatest = 10 * kTicksPerSecond;
        const int64_t followed = itemReference_ + tickDifference(segment.firstPts, rawReference_);
        const bool fits = followed >= expected - kEarliest && followed <= expected + kLatest;
        const int64_t start = !discontinuity && fits ? followed : expected;
        rawReference_ = segment.firstPts;
        itemReference_ = start;
        return start;
    }

private:
    int64_t rawReference_;   // a stream time whose item time is known
    int64_t itemReference_ = 0;
};

}  // namespace media
