// The loading thread of a pipeline: fetches the segments after the first one in order, reloads a
// live playlist as it grows, and keeps what it holds bounded whatever the playlist says: ahead of
// the playhead by media time, by segments and by bytes, and behind it by forgetting what the
// decoder has passed.
#include "Pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "FFmpeg.h"
#include "Fetch.h"
#include "SegmentTimeline.h"

namespace media {
namespace {

// Ahead of the playhead: at most this much media and this many segments not yet decoded.
constexpr double kLoadAheadSeconds = 30;
constexpr size_t kMostSegmentsAhead = 20;
// Everything held, ahead and behind; loading waits while the cache is this full.
constexpr size_t kCacheBytes = 64 * 1024 * 1024;
// Behind the playhead, kept for jumps back: at most this much and this many segments.
constexpr size_t kBehindBytes = 16 * 1024 * 1024;
constexpr size_t kMostSegmentsBehind = 20;

std::shared_ptr<const AVPacket> packetAt(const AVPacket& source, bool timed, int64_t pts, int64_t dts) {
    AVPacket* copy = ffmpeg().av_packet_clone(&source);   // shares the payload
    if (!copy) return nullptr;
    copy->pts = timed ? pts : AV_NOPTS_VALUE;
    copy->dts = timed ? dts : AV_NOPTS_VALUE;
    return std::shared_ptr<const AVPacket>(copy, [](const AVPacket* p) {
        auto* owned = const_cast<AVPacket*>(p);
        ffmpeg().av_packet_free(&owned);
    });
}

// A live list is read again each target duration, and at least this often whatever it says: a
// target that rises to a day must not leave the stream unread.
constexpr double kLongestReloadWait = 10;

std::chrono::steady_clock::duration reloadWait(const Playlist& list) {
    const std::chrono::duration<double> wait(std::clamp(list.targetDuration, 0.5, kLongestReloadWait));
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
}

// How long a live list may bring nothing new before its stream counts as stopped: three readings,
// and no less than a fetch may go without progress.
std::chrono::steady_clock::duration longestStill(const Playlist& list) {
    const std::chrono::duration<double> stall(kStallSeconds);
    return std::max(3 * reloadWait(list), std::chrono::duration_cast<std::chrono::steady_clock::duration>(stall));
}

double secondsOf(int64_t ticks) { return static_cast<double>(ticks) / kTicksPerSecond; }
int64_t ticksOf(double seconds) { return static_cast<int64_t>(seconds * kTicksPerSecond); }

// A jump outside what was loaded, waiting for the segment that holds its target. The list's
// durations guess that segment; its own times may then show the target in another one, and the
// sequence numbers the segment may have narrow with every such look.
struct PendingJump {
    bool pending = false;
    double target = 0;
    double counted = 0;   // how far the list's durations were counted to guess the segment
    int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t highest = std::numeric_limits<int64_t>::max();
};

// Where the segment fetched for a jump starts, or none when its own times put the jump's target
// in another segment, whose index in the list `retry` gives (`anchor` then holds this segment's
// true place, from which the list's durations count on).
struct JumpPlacement {
    std::optional<int64_t> start;
    size_t retry = 0;
};

JumpPlacement placeForJump(const Playlist& list, const PlaylistSegment& listed, const DemuxedSegment& segment,
                           const SegmentTimeline& timeline, int64_t expected, TimelineAnchor& anchor,
                           PendingJump& jump) {
    const int64_t target = ticksOf(jump.target);
    // The media's own times, where they run on from the segments placed before: the target then
    // shows what playing on would show there, whatever was loaded.
    const std::optional<int64_t> own = discontinuityBetween(list, timeline.referenceSequence(), listed.sequence)
                                           ? std::nullopt
                                           : timeline.follow(segment, expected, ticksOf(jump.counted));
    // Times that cannot be believed: the segment goes where the list puts it, and a target past
    // its media (a list that claims more than it holds) shows its last picture and plays on there.
    if (!own) return {std::max(expected, target - segment.span)};
    const int64_t firstSequence = std::max(jump.lowest, list.segments.front().sequence);
    const int64_t lastSequence = std::min(jump.highest, list.segments.back().sequence);
    if (target < *own && listed.sequence > firstSequence) {
        jump.highest = listed.sequence - 1;
    } else if (target >= *own + segment.span && listed.sequence < lastSequence) {
        jump.lowest = listed.sequence + 1;
    } else {
        return {*own};   // it holds the target, or no other segment can
    }
    anchor = {listed.sequence, secondsOf(*own)};
    double start = 0;
    const size_t guess = listedSegmentAt(list, anchor, jump.target, start);
    jump.counted = std::abs(start - anchor.start);
    const int64_t sequence = std::clamp(list.segments[guess].sequence, jump.lowest, jump.highest);
    return {std::nullopt, static_cast<size_t>(sequence - list.mediaSequence)};
}

}  // namespace

void Pipeline::appendSegment(const DemuxedSegment& segment, int64_t sequence, int64_t startTicks, size_t bytes) {
    PipelineState& s = state_;
    for (const DemuxedPacket& p : segment.packets) {
        const int64_t pts = startTicks + tickDifference(p.pts, segment.firstPts);
        if (p.kind != MediaType::Metadata) {
            // The decoder sees item times, so that its output needs no mapping back.
            const int64_t dts = startTicks + tickDifference(p.dts, segment.firstPts);
            auto packet = packetAt(*p.packet, p.timed, pts, dts);
            if (packet) s.packets.push_back({p.kind, secondsOf(pts), p.timed, p.keyframe, std::move(packet)});
            continue;
        }
        // A segment loaded again after a jump back brings its cues again: each time once.
        const double time = secondsOf(pts);
        const auto at = std::lower_bound(s.metadata.begin(), s.metadata.end(), time,
                                         [](const MetadataEvent& e, double t) { return e.time < t; });
        if (at != s.metadata.end() && at->time == time) continue;
        MetadataItems items = p.metadata;
        for (MetadataItem& item : items) item.time = time;
        s.metadata.insert(at, {time, std::move(items)});
    }
    const double start = secondsOf(startTicks);
    s.segments.push_back({sequence, start, secondsOf(startTicks + segment.span), s.endIndex(), bytes});
    s.cachedBytes += bytes;
    s.anchor = {sequence, start};
    if (s.segments.size() == 1) s.loadedStart = start;
    s.loadedEnd = std::max(s.loadedEnd, s.segments.back().end);
}

void Pipeline::evictPassedSegments() {
    PipelineState& s = state_;
    while (!s.segments.empty()) {
        size_t behindBytes = 0, behindCount = 0;
        for (const LoadedSegment& segment : s.segments) {
            if (segment.endIndex > s.decoderIndex || segment.end > s.playhead) break;
            behindBytes += segment.bytes;
            ++behindCount;
        }
        const LoadedSegment& oldest = s.segments.front();
        if (oldest.endIndex > s.decoderIndex) return;   // still to be decoded
        const bool crowded = s.cachedBytes > kCacheBytes;
        const bool behindOverBounds = behindCount > 0 && (behindBytes > kBehindBytes || behindCount > kMostSegmentsBehind);
        if (!crowded && !behindOverBounds) return;
        s.packets.erase(s.packets.begin(), s.packets.begin() + static_cast<std::ptrdiff_t>(oldest.endIndex - s.firstIndex));
        s.firstIndex = oldest.endIndex;
        s.cachedBytes -= oldest.bytes;
        s.segments.pop_front();
        s.loadedStart = s.segments.empty() ? s.loadedEnd : s.segments.front().start;
    }
}

void Pipeline::placeEndedList() {
    PipelineState& s = state_;
    // A broadcast that has finished: its list now holds all there will be, placed by its
    // durations from a segment of it whose place is known. One that moved past what was loaded
    // waits for its first segment to be placed: the anchor before it says nothing of the gap.
    if (s.playlist->isLive() || s.endedList || s.anchor.sequence < s.playlist->mediaSequence) return;
    const double start = listedStart(*s.playlist, s.anchor, 0);
    s.endedList = ListPlace{start, start + s.playlist->totalDuration()};
}

double Pipeline::startAfterAnchor(const Playlist& list, int64_t sequence) const {
    const PipelineState& s = state_;
    const int64_t index = std::clamp<int64_t>(sequence - list.mediaSequence, 0, static_cast<int64_t>(list.segments.size()));
    double start = listedStart(list, s.anchor, static_cast<size_t>(index));
    for (const LoadedSegment& loaded : s.segments)
        if (loaded.sequence == s.anchor.sequence) start = std::max(start, loaded.end);
    return start;
}

void Pipeline::fail(MediaError error, std::unique_lock<std::mutex>& lock) {
    state_.failure = std::move(error);
    state_.outputChanged.notify_all();
    giveDecoderWork();
    lock.unlock();
    onLoadingChange_();
    lock.lock();
}

void Pipeline::giveDecoderWork() {
    state_.decoderStarved = false;
    state_.decoderWake.notify_all();
}

bool Pipeline::holdsEnoughAhead() const {
    const PipelineState& s = state_;
    if (s.cachedBytes >= kCacheBytes) return true;
    size_t ahead = 0;
    for (auto it = s.segments.rbegin(); it != s.segments.rend() && it->endIndex > s.decoderIndex; ++it) ++ahead;
    if (ahead >= kMostSegmentsAhead) return true;
    return !s.decoderStarved && s.loadedEnd - s.playhead > kLoadAheadSeconds;
}

void Pipeline::loadLoop() {
    std::unique_lock lock(state_.mutex);
    PipelineState& s = state_;
    std::shared_ptr<const Playlist> playlist = s.playlist;
    size_t next = start_->firstSegment + 1;   // index in playlist->segments
    int64_t nextSequence = playlist->segments[start_->firstSegment].sequence + 1;
    SegmentTimeline timeline(start_->first.firstPts, nextSequence - 1);
    uint64_t generation = 0;
    PendingJump jump;
    auto nextReload = std::chrono::steady_clock::now();
    // Since when live readings have brought nothing new, and whether the last was an older copy.
    std::optional<std::chrono::steady_clock::time_point> stillSince;
    bool wentBack = false;
    ListedSegments listed;
    listed.add(*playlist);

    while (!s.stopping) {
        s.loaderPlayhead = s.playhead;
        evictPassedSegments();
        if (s.failure && s.generation == generation) {
            s.loaderWake.wait(lock);
            continue;
        }
        if (s.generation != generation) {   // the main thread jumped elsewhere
            generation = s.generation;
            if (s.restart) {
                jump = {true, s.restart->target, s.restart->counted};
                nextSequence = s.restart->sequence;
                next = static_cast<size_t>(std::clamp<int64_t>(nextSequence - playlist->mediaSequence, 0,
                                                               static_cast<int64_t>(playlist->segments.size())));
                s.restart.reset();
            }
        }
        if (next >= playlist->segments.size()) {
            if (!playlist->isLive()) {
                if (s.loadFinished) {
                    s.loaderWake.wait(lock);
                    continue;
                }
                s.loadFinished = true;
                giveDecoderWork();   // a starved decoder drains now
                lock.unlock();
                onLoadingChange_();   // nothing more comes: the item may play to its end
                lock.lock();
                continue;
            }
            // A live list: ask again once a target duration has passed.
            if (std::chrono::steady_clock::now() < nextReload) {
                s.loaderWake.wait_until(lock, nextReload);
                continue;
            }
            lock.unlock();
            PlaylistResult reloaded = fetchPlaylist(start_->playlistUrl, stop_);
            lock.lock();
            const auto readAt = std::chrono::steady_clock::now();
            if (s.stopping) break;
            if (reloaded.error || reloaded.playlist->isMaster) {
                fail(reloaded.error.value_or(
                    MediaError::make(MediaErrorCode::DamagedContent, "Cannot Play", "The media playlist is damaged.")), lock);
                continue;
            }
            auto list = std::make_shared<const Playlist>(std::move(*reloaded.playlist));
            nextReload = readAt + reloadWait(*list);
            const ReloadKind kind = reloadKindOf(*playlist, *list, listed);
            if (kind == ReloadKind::NothingNew || kind == ReloadKind::OlderCopy) {
                // Asked again, while the list before stays the one the next is weighed against
                // (a reading without segments, as when a stream starts again, or a stale copy,
                // whose segments were loaded already). A list that stands still for long is a
                // stream that stopped, or one that keeps listing what it listed before: what is
                // loaded plays, then the item fails.
                if (!stillSince) stillSince = readAt;
                wentBack = kind == ReloadKind::OlderCopy;
                if (readAt - *stillSince >= longestStill(*playlist))
                    fail(MediaError::make(MediaErrorCode::NetworkFailure, "Cannot Play",
                                          wentBack ? "The live playlist went back to segments it had listed before."
                                                   : "The live playlist stopped moving."),
                         lock);
                continue;
            }
            stillSince.reset();
            if (kind == ReloadKind::StartedAgain) {
                // Its first segment plays on after what is loaded (a jump waiting for a segment
                // plays on from there too): what was loaded before says nothing of the new
                // stream's numbers or times.
                timeline.startAgain();
                s.anchor = {list->mediaSequence, s.loadedEnd};
                nextSequence = list->mediaSequence;
                listed.clear();
            }
            listed.add(*list);
            const bool movedPastAnchor = list->mediaSequence > s.anchor.sequence;
            if (movedPastAnchor) {
                // Where the list's first segment is expected, until one of its segments is placed:
                // by the list before, never before what is loaded of the segments it follows.
                s.anchor = {list->mediaSequence, startAfterAnchor(*playlist, list->mediaSequence)};
            }
            playlist = std::move(list);
            s.playlist = playlist;
            if (!movedPastAnchor) placeEndedList();
            // Continue with the segment numbered next; when the list has moved past it, with its
            // oldest segment.
            next = static_cast<size_t>(std::clamp<int64_t>(nextSequence - playlist->mediaSequence, 0,
                                                           static_cast<int64_t>(playlist->segments.size())));
            continue;
        }
        if (holdsEnoughAhead()) {
            s.loaderWake.wait(lock);
            continue;
        }

        const PlaylistSegment listed = playlist->segments[next];
        // Where this segment should start: after the one before it, or where the list puts it.
        const bool follows = !s.segments.empty() && s.segments.back().sequence + 1 == listed.sequence;
        const double expected = follows ? s.segments.back().end : listedStart(*playlist, s.anchor, next);
        const auto address = entryAddress(start_->playlistUrl, listed.uri);
        lock.unlock();
        FetchResult fetched;
        DemuxResult demuxed;
        if (!address) {
            demuxed.error = MediaError::make(MediaErrorCode::DamagedContent, "Cannot Play", "The media playlist is damaged.");
        } else if (listed.encrypted) {   // a key may first come with a live list read again
            demuxed.error = MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Play",
                                             "Encrypted media segments are not supported.");
        } else {
            // A segment that fails is asked for once more; then playback stops where it is missing.
            for (int attempt = 0; attempt < 2 && !stop_; ++attempt) {
                fetched = fetch(*address, FetchKind::Segment, kMaxSegmentBytes, stop_);
                demuxed = fetched.error ? DemuxResult{std::nullopt, fetched.error} : demuxSegment(fetched.bytes, false);
                if (!demuxed.error) break;
            }
        }
        lock.lock();
        if (s.stopping) break;
        if (s.generation != generation) continue;   // fetched for a position given up meanwhile
        if (demuxed.error) {
            s.failure = demuxed.error;
        } else {
            const DemuxedSegment& segment = *demuxed.segment;
            int64_t start = ticksOf(expected);
            if (jump.pending) {
                const JumpPlacement placed = placeForJump(*playlist, listed, segment, timeline, start, s.anchor, jump);
                if (!placed.start) {   // the target lies in another segment: fetch that one instead
                    next = placed.retry;
                    nextSequence = playlist->segments[next].sequence;
                    continue;
                }
                start = *placed.start;
                jump = {};
            } else if (const auto own = timeline.follow(segment, start); own && !listed.discontinuity) {
                start = *own;
            }
            timeline.place(segment, listed.sequence, start);
            appendSegment(segment, listed.sequence, start, fetched.bytes.size());
            placeEndedList();
            ++next;
            nextSequence = listed.sequence + 1;
        }
        giveDecoderWork();
        s.outputChanged.notify_all();
        lock.unlock();
        onLoadingChange_();
        lock.lock();
    }
}

}  // namespace media
