// The playback pipeline of one item: a loading thread that keeps segments coming (and reloads a
// live playlist), a decoding thread that turns their packets into pictures and sound, and the
// main thread's view of both. The main thread asks for what is due at a time on its clock; the
// threads never decide time themselves, so a test on a virtual clock sees the same frames on
// every run once the segments are loaded.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PipelineState.h"
#include "StreamOpening.h"

namespace media {

// How long the main thread waits for a decoder that does not move, before it shows what it has.
inline constexpr std::chrono::milliseconds kLongestDecoderWait{2000};

// A frame, a cue or the end counts as due when its time is at most this far after the asked
// time: clock times built from many small steps land a hair before a frame's exact time, and a
// clock far from its start cannot move on by less than its resolution.
inline constexpr double kDueTolerance = 1e-6;

// While one lives, the main thread waits for a decoder that does not move for `wait` instead of
// kLongestDecoderWait: a test's decoder is slower than the player waits for. One at a time.
class ScopedDecoderWait {
public:
    explicit ScopedDecoderWait(std::chrono::milliseconds wait);
    ~ScopedDecoderWait();
    ScopedDecoderWait(const ScopedDecoderWait&) = delete;
    ScopedDecoderWait& operator=(const ScopedDecoderWait&) = delete;

private:
    std::chrono::milliseconds before_;
};

class Pipeline {
public:
    // Takes the stream as opened (its first segment already read) and starts both threads.
    // `onLoadingChange` is called on the loading thread after each segment, on failure and once
    // everything of a list that has ended is in. `onLateOutput` is called on the decoding thread
    // when it brings output that takeDue stopped waiting for (nothing else would ask for it
    // while the timeline stands still).
    Pipeline(std::shared_ptr<const StreamStart> start, std::function<void()> onLoadingChange,
             std::function<void()> onLateOutput = [] {});
    // Stops both threads and waits for them (a fetch in progress is interrupted).
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool hasVideo() const { return start_->first.video.has_value(); }
    bool hasAudio() const { return start_->first.audio.has_value(); }

    struct Loading {
        double start = 0;
        double end = 0;
        bool finished = false;
        std::optional<MediaError> failure;
        // Where the list lies once it has ended (its end is the item's); none while it may grow.
        std::optional<ListPlace> endedList;
    };
    Loading loading();

    // Decoding goes on from the last frame at or before `target`; loading restarts at the
    // segment holding it unless that is loaded already. `target` lies within the stream.
    void seek(double target);
    // Where the main thread plays: loading stays ahead of it, and forgets what lies far behind.
    void setPlayhead(double seconds);

    struct DueOutput {
        std::optional<VideoFrame> frame;   // the newest frame at or before the time, when new
        std::vector<AudioChunk> audio;
    };
    // What is due at `seconds`. While the decoder works on packets that are loaded, it is waited
    // for until it has passed that time (a few frames of work, at most kLongestDecoderWait; what
    // it brings after that is told through onLateOutput); missing segments are not waited for.
    DueOutput takeDue(double seconds, double audioLead);
    std::vector<MetadataEvent> metadataBetween(double after, double upTo);
    // When something next falls due after `seconds`: the next decoded frame or timed metadata.
    std::optional<double> nextDueAfter(double seconds);

private:
    void loadLoop();
    void decodeLoop();
    // With the lock held: adds a demuxed segment whose first time lies at `startTicks`.
    void appendSegment(const DemuxedSegment& segment, int64_t sequence, int64_t startTicks, size_t bytes);
    // With the lock held: forgets segments the decoder has passed, oldest first, while those
    // behind the playhead or the whole cache are over their bounds.
    void evictPassedSegments();
    // With the lock held: whether loading holds as much ahead of the playhead as it may.
    bool holdsEnoughAhead() const;
    // With the lock held: wakes the decoder to packets, or an end of loading, it has not seen yet.
    // It counts as starved no more until it has looked: the main thread waits for it meanwhile.
    void giveDecoderWork();
    // With the lock held: where the segment numbered `sequence`, after the anchor, starts by the
    // durations of `list` (counted to its end for segments it never listed), and never before the
    // end of the anchor's segment where that is loaded.
    double startAfterAnchor(const Playlist& list, int64_t sequence) const;
    // With the lock held, which it lets go of to tell: loading failed, and stops until a jump.
    void fail(MediaError error, std::unique_lock<std::mutex>& lock);
    // With the lock held: places a list that has ended (once), from the anchor when that is one
    // of its segments.
    void placeEndedList();

    const std::shared_ptr<const StreamStart> start_;
    const std::function<void()> onLoadingChange_;
    const std::function<void()> onLateOutput_;
    std::atomic<bool> stop_{false};
    PipelineState state_;
    std::thread loader_;
    std::thread decoder_;
};

}  // namespace media
