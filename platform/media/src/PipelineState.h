// What the loading thread, the decoding thread and the main thread of one item's playback
// share, under one lock: the loaded packets, the decoded output and the requests between them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "HlsPlaylist.h"
#include "SegmentDemuxer.h"

extern "C" {
struct AVFrame;
}
#include "media/MediaError.h"
#include "media/MetadataItem.h"

namespace media {

// A loaded packet on the item's timeline (seconds from the stream's start). The packet's own
// times are item ticks; an untimed one (see DemuxedPacket) keeps none, and `pts` estimates it.
struct TimedPacket {
    MediaType kind = MediaType::Video;
    double pts = 0;
    bool timed = true;
    bool keyframe = false;
    std::shared_ptr<const AVPacket> packet;
};

// Its times are the media's own, as placed on the timeline.
struct LoadedSegment {
    int64_t sequence = 0;
    double start = 0;
    double end = 0;
    size_t endIndex = 0;   // global index one past its last packet
    size_t bytes = 0;
};

// A segment of the list whose place on the timeline is known (loaded) or chosen (a jump's
// target): the list's durations count from it to the others.
struct TimelineAnchor {
    int64_t sequence = 0;
    double start = 0;
};

// Where the list's segment `index` starts, counting the list's durations from the anchor.
double listedStart(const Playlist& list, const TimelineAnchor& anchor, size_t index);
// The index of the list's segment that holds `target` (the last one past the end, the first one
// before the start), and where it starts.
size_t listedSegmentAt(const Playlist& list, const TimelineAnchor& anchor, double target, double& start);
// Whether the list marks a discontinuity between the segments numbered `a` and `b` (either way
// round), as far as it still lists them.
bool discontinuityBetween(const Playlist& list, int64_t a, int64_t b);

// Where a list that has ended lies on the timeline, by its durations: its first segment's start
// and its end.
struct ListPlace {
    double start = 0;
    double end = 0;
};

struct MetadataEvent {
    double time = 0;
    MetadataItems items;
};

// A decoded picture as the decoder gave it (its planes shared, not copied); the main thread
// converts the ones it shows.
struct VideoFrame {
    double pts = 0;
    std::shared_ptr<const AVFrame> picture;
};

// Interleaved signed 16-bit stereo at kOutputSampleRate.
struct AudioChunk {
    double pts = 0;
    std::vector<int16_t> samples;
};

inline constexpr int kOutputSampleRate = 44100;
inline constexpr int kOutputChannels = 2;

struct PipelineState {
    std::mutex mutex;
    std::condition_variable loaderWake;
    std::condition_variable decoderWake;
    std::condition_variable outputChanged;
    bool stopping = false;

    // Loaded packets. Global indices grow for ever: packets[0] has index firstIndex.
    std::deque<TimedPacket> packets;
    size_t firstIndex = 0;
    std::deque<LoadedSegment> segments;
    size_t cachedBytes = 0;
    double loadedStart = 0;
    double loadedEnd = 0;
    bool loadFinished = false;   // every segment of a list that has ended is in
    std::optional<MediaError> failure;
    std::vector<MetadataEvent> metadata;   // in time order
    // The list as last read (a live one is read again as it grows), and where it lies in time.
    std::shared_ptr<const Playlist> playlist;
    TimelineAnchor anchor;
    // Set once the list has ended: a finished list from the start, a live one when a reload
    // brings its end tag (its place then counted from the anchor of that moment, and kept).
    std::optional<ListPlace> endedList;
    // Bumped when the main thread restarts loading elsewhere; a segment fetched for an older
    // generation is dropped. The loader then continues as restart says.
    uint64_t generation = 0;
    struct LoadRestart {
        int64_t sequence = 0;   // the segment the list's durations put the jump's target in
        double target = 0;      // the time the jump went to
        double counted = 0;     // how far those durations were counted, in seconds
    };
    std::optional<LoadRestart> restart;
    double playhead = 0;   // the main thread's time: loading stays a bounded distance ahead
    // The playhead as the loader last weighed its bounds: the main thread wakes it again once the
    // playhead is a second past that, not at every frame (on one core each wake is two thread
    // switches); a second more or less ahead or behind changes nothing the bounds are for.
    double loaderPlayhead = 0;
    static constexpr double kLoaderPlayheadStep = 1;

    // Decoding.
    struct DecoderRestart {
        size_t startIndex = 0;
        double target = 0;   // frames before it are not shown
    };
    std::optional<DecoderRestart> decoderRestart;
    uint64_t outputSerial = 0;   // bumped with every restart; older output is dropped
    size_t decoderIndex = 0;     // the next packet the decoder takes
    std::deque<VideoFrame> frames;
    std::deque<AudioChunk> audio;
    // The decoder's output queue was full and it waits until that has drained to half: the main
    // thread wakes it then, not for every frame it takes (on one core each wake is two thread
    // switches).
    bool decoderFull = false;
    bool decoderMakesPictures = true;   // its queue is the pictures; without a picture decoder, the sound
    // Waiting for packets the loader has not brought yet. The loader clears it as it brings them
    // (or ends, or fails), so that the main thread waits for a decoder that has yet to look at
    // them instead of taking it for starved.
    bool decoderStarved = false;
    bool decoderEnded = false;     // everything loaded was decoded and the list has ended
    // The main thread stopped waiting for output before the decoder passed the time it asked
    // for: the decoder tells it (onLateOutput) once it brings more, as nothing else may step a
    // timeline that stands still. The main thread's next look at the output clears it.
    bool outputAwaited = false;

    size_t endIndex() const { return firstIndex + packets.size(); }
    // The decoder's output queue and how long it may grow.
    size_t queuedOutput() const { return decoderMakesPictures ? frames.size() : audio.size(); }
    size_t outputLimit() const { return decoderMakesPictures ? kFramesAhead : kSoundChunksAhead; }
    // More than half of what the queue may hold: a full decoder goes on only once it is not, and
    // a main thread waiting for output is woken only once it is (or when decoding stops for now).
    bool outputOverHalf() const { return queuedOutput() * 2 > outputLimit(); }

    // Frames decoded ahead of the main thread; sound chunks ahead when there is no picture.
    static constexpr size_t kFramesAhead = 8;
    static constexpr size_t kSoundChunksAhead = 64;
};

}  // namespace media
