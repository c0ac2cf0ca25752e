// Where loaded segments lie on an item's timeline (90 kHz ticks from time 0). A segment's own
// times count while they go on from where it was expected to start: after the segment before it,
// or (where a live list moved on, or after a jump) where the playlist's durations put it, give or
// take what those durations may stray over the distance they were counted. At a discontinuity, or
// when its times fall back or leap far ahead of that, the segment starts where it was expected
// instead, as does the first segment of a stream that started again. So a stream whose times
// restart, repeat or leap still plays forward, and loading measures what it holds ahead in media
// time, whatever the playlist claims.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "SegmentDemuxer.h"

namespace media {

inline constexpr int64_t kTicksPerSecond = 90000;

// The loading thread's; one per pipeline.
class SegmentTimeline {
public:
    // The first segment's `firstPts` is time 0.
    SegmentTimeline(int64_t firstPts, int64_t firstSequence) : rawReference_(firstPts), referenceSequence_(firstSequence) {}

    // The item tick at which `segment.firstPts` lies by its own times, counted on from the last
    // segment placed (later packets of the segment follow it: `start + tickDifference(pts,
    // segment.firstPts)`); none when they fall back or leap far from `expected`, where the list's
    // durations put it, or when nothing of the stream as it runs now was placed yet. Those
    // durations were counted over `listedSpan` ticks of the list: the further they count, the
    // further they may stray from the media's own times.
    std::optional<int64_t> follow(const DemuxedSegment& segment, int64_t expected, int64_t listedSpan = 0) const {
        if (!rawReference_) return std::nullopt;
        // Streams start sound a little before pictures, so a segment may begin a little early.
        constexpr int64_t kEarliest = kTicksPerSecond;
        constexpr int64_t kLatest = 10 * kTicksPerSecond;
        // Honest lists stray from their media by far less than this share of what they count.
        const int64_t stray = std::llabs(listedSpan) / 4;
        const int64_t followed = itemReference_ + tickDifference(segment.firstPts, *rawReference_);
        if (followed < expected - kEarliest - stray || followed > expected + kLatest + stray) return std::nullopt;
        return followed;
    }

    // Remembers the segment numbered `sequence` at `start`: the segments after it count on from it.
    void place(const DemuxedSegment& segment, int64_t sequence, int64_t start) {
        rawReference_ = segment.firstPts;
        itemReference_ = start;
        referenceSequence_ = sequence;
    }

    // The stream started again (its list numbered anew): no time before counts for its times,
    // until a segment of it is placed.
    void startAgain() { rawReference_.reset(); }

    // The segment the media's own times count on from.
    int64_t referenceSequence() const { return referenceSequence_; }

private:
    std::optional<int64_t> rawReference_;   // a stream time whose item time is known
    int64_t itemReference_ = 0;
    int64_t referenceSequence_;
};

}  // namespace media
