#include "Pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace media {
namespace {

std::atomic<std::chrono::milliseconds> decoderWait{kLongestDecoderWait};

// The anchor's place in the list, clamped to it: an anchor the list has moved past counts as
// standing at the list's nearer end.
size_t anchorIndex(const Playlist& list, const TimelineAnchor& anchor) {
    const int64_t index = anchor.sequence - list.mediaSequence;
    return static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(list.segments.size())));
}

}  // namespace

ScopedDecoderWait::ScopedDecoderWait(std::chrono::milliseconds wait) : before_(decoderWait.exchange(wait)) {}
ScopedDecoderWait::~ScopedDecoderWait() { decoderWait = before_; }

double listedStart(const Playlist& list, const TimelineAnchor& anchor, size_t index) {
    double start = anchor.start;
    const size_t from = anchorIndex(list, anchor);
    for (size_t i = from; i < index && i < list.segments.size(); ++i) start += list.segments[i].duration;
    for (size_t i = index; i < from; ++i) start -= list.segments[i].duration;
    return start;
}

size_t listedSegmentAt(const Playlist& list, const TimelineAnchor& anchor, double target, double& start) {
    const auto& segments = list.segments;
    if (segments.empty()) {
        start = anchor.start;
        return 0;
    }
    size_t index = std::min(anchorIndex(list, anchor), segments.size() - 1);
    start = listedStart(list, anchor, index);
    while (index + 1 < segments.size() && start + segments[index].duration <= target) start += segments[index++].duration;
    while (index > 0 && start > target) start -= segments[--index].duration;
    return index;
}

bool discontinuityBetween(const Playlist& list, int64_t a, int64_t b) {
    // A segment's mark stands between it and the one before it.
    const int64_t first = std::max(std::min(a, b) + 1, list.mediaSequence);
    const int64_t last = std::min(std::max(a, b), list.mediaSequence + static_cast<int64_t>(list.segments.size()) - 1);
    for (int64_t sequence = first; sequence <= last; ++sequence)
        if (list.segments[static_cast<size_t>(sequence - list.mediaSequence)].discontinuity) return true;
    return false;
}

Pipeline::Pipeline(std::shared_ptr<const StreamStart> start, std::function<void()> onLoadingChange,
                   std::function<void()> onLateOutput)
    : start_(std::move(start)), onLoadingChange_(std::move(onLoadingChange)), onLateOutput_(std::move(onLateOutput)) {
    const PlaylistSegment& listed = start_->playlist.segments[start_->firstSegment];
    {
        std::lock_guard lock(state_.mutex);
        // The list is shared with the stream's start, not copied: a long one is large.
        state_.playlist = std::shared_ptr<const Playlist>(start_, &start_->playlist);
        appendSegment(start_->first, listed.sequence, 0, 0);
        if (!start_->playlist.isLive()) {
            state_.endedList = ListPlace{0, start_->playlist.totalDuration()};
            state_.loadFinished = start_->firstSegment + 1 >= start_->playlist.segments.size();
        }
    }
    loader_ = std::thread([this] { loadLoop(); });
    decoder_ = std::thread([this] { decodeLoop(); });
}

Pipeline::~Pipeline() {
    {
        std::lock_guard lock(state_.mutex);
        state_.stopping = true;
    }
    stop_ = true;
    state_.loaderWake.notify_all();
    state_.decoderWake.notify_all();
    state_.outputChanged.notify_all();
    loader_.join();
    decoder_.join();
}

Pipeline::Loading Pipeline::loading() {
    std::lock_guard lock(state_.mutex);
    return {state_.loadedStart, state_.loadedEnd, state_.loadFinished, state_.failure, state_.endedList};
}

void Pipeline::seek(double target) {
    {
        std::lock_guard lock(state_.mutex);
        PipelineState& s = state_;
        // The last key frame at or before the target among the loaded packets (any timed packet
        // when there is no video: sound frames stand alone). The loaded end counts as loaded: a
        // jump to a live stream's edge goes on from what is there.
        std::optional<size_t> from;
        if (target >= s.loadedStart && target <= s.loadedEnd) {
            for (size_t i = s.packets.size(); i-- > 0;) {
                const TimedPacket& p = s.packets[i];
                const bool entry = hasVideo() ? p.kind == MediaType::Video && p.keyframe
                                              : p.kind == MediaType::Audio && p.timed;
                if (entry && p.pts <= target) {
                    from = s.firstIndex + i;
                    break;
                }
            }
        }
        if (!from && !s.playlist->segments.empty()) {
            // Load again from the segment that holds the target by the list's durations (the
            // loader then checks that guess against the segment's own times): counted from the
            // start of a list that has ended, so that every jump starts alike whatever was loaded
            // before; in a live list (whose start moves as it is read again) from the last
            // segment whose place is known.
            const TimelineAnchor origin =
                s.endedList ? TimelineAnchor{s.playlist->segments.front().sequence, s.endedList->start} : s.anchor;
            double segmentStart = 0;
            const size_t index = listedSegmentAt(*s.playlist, origin, target, segmentStart);
            s.firstIndex = s.endIndex();
            s.packets.clear();
            s.segments.clear();
            s.cachedBytes = 0;
            s.loadedStart = s.loadedEnd = target;   // nothing is loaded: the timeline waits at the target
            s.loadFinished = false;
            s.failure.reset();
            ++s.generation;
            s.restart = PipelineState::LoadRestart{s.playlist->segments[index].sequence, target,
                                                   std::abs(segmentStart - origin.start)};
            s.anchor = {s.restart->sequence, segmentStart};
            from = s.firstIndex;
        }
        s.decoderRestart = PipelineState::DecoderRestart{from.value_or(s.firstIndex), target};
        ++s.outputSerial;
        s.frames.clear();
        s.audio.clear();
        s.decoderStarved = false;
        s.decoderEnded = false;
        s.playhead = target;
    }
    state_.loaderWake.notify_all();
    state_.decoderWake.notify_all();
}

void Pipeline::setPlayhead(double seconds) {
    {
        std::lock_guard lock(state_.mutex);
        if (seconds <= state_.playhead) return;
        state_.playhead = seconds;
        if (seconds < state_.loaderPlayhead + PipelineState::kLoaderPlayheadStep) return;
    }
    state_.loaderWake.notify_all();
}

Pipeline::DueOutput Pipeline::takeDue(double seconds, double audioLead) {
    DueOutput out;
    std::unique_lock lock(state_.mutex);
    PipelineState& s = state_;
    const double due = seconds + kDueTolerance;
    const auto giveUpAt = std::chrono::steady_clock::now() + decoderWait.load();
    // A full decoder is woken once its queue has drained to half (see decoderFull).
    const auto wakeFullDecoder = [&] {
        if (s.decoderFull && !s.outputOverHalf()) s.decoderWake.notify_all();
    };
    s.outputAwaited = false;
    bool gaveUp = false;
    for (;;) {
        while (!s.frames.empty() && s.frames.front().pts <= due) {
            out.frame = std::move(s.frames.front());
            s.frames.pop_front();
        }
        wakeFullDecoder();
        const bool passed = hasVideo() ? !s.frames.empty() : !s.audio.empty() && s.audio.back().pts > due;
        // A failure ahead still lets what is loaded play: the decoder starves at the gap.
        if (passed || s.decoderStarved || s.decoderEnded || s.stopping) break;
        if (gaveUp) {
            s.outputAwaited = true;   // the decoder tells of what it brings from now on
            break;
        }
        gaveUp = s.outputChanged.wait_until(lock, giveUpAt) == std::cv_status::timeout;
    }
    while (!s.audio.empty() && s.audio.front().pts <= seconds + audioLead) {
        out.audio.push_back(std::move(s.audio.front()));
        s.audio.pop_front();
    }
    wakeFullDecoder();
    return out;
}

std::vector<MetadataEvent> Pipeline::metadataBetween(double after, double upTo) {
    std::lock_guard lock(state_.mutex);
    std::vector<MetadataEvent> found;
    for (const MetadataEvent& event : state_.metadata)
        if (event.time > after && event.time <= upTo) found.push_back(event);
    return found;
}

std::optional<double> Pipeline::nextDueAfter(double seconds) {
    std::lock_guard lock(state_.mutex);
    std::optional<double> next;
    if (!state_.frames.empty()) next = state_.frames.front().pts;
    const auto event = std::upper_bound(state_.metadata.begin(), state_.metadata.end(), seconds,
                                        [](double t, const MetadataEvent& e) { return t < e.time; });
    if (event != state_.metadata.end() && (!next || event->time < *next)) next = event->time;
    return next;
}

}  // namespace media
