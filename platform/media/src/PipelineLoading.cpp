// The loading thread of a pipeline: fetches the segments after the first one in order, keeps a
// bounded distance ahead of the playhead, reloads a live playlist as it grows, and forgets
// segments far behind when the cache grows large.
#include "Pipeline.h"

#include <algorithm>
#include <chrono>

#include "Fetch.h"

namespace media {
namespace {

// Loading stays at most this far ahead of the playhead.
constexpr double kLoadAheadSeconds = 30;
// Above this many bytes of packets, segments this far behind the playhead are forgotten.
constexpr size_t kCacheBytes = 64 * 1024 * 1024;
constexpr double kKeepBehindSeconds = 10;

}  // namespace

void Pipeline::appendSegment(DemuxedSegment& segment, int64_t sequence, double start, double duration,
                             size_t bytes) {
    PipelineState& s = state_;
    for (DemuxedPacket& p : segment.packets) {
        const double pts = secondsOf(p.pts);
        if (p.kind != MediaType::Metadata) {
            s.packets.push_back({p.kind, pts, p.keyframe, std::move(p.packet)});
            continue;
        }
        // A segment loaded again after a jump back brings its cues again: each time once.
        const auto at = std::lower_bound(s.metadata.begin(), s.metadata.end(), pts,
                                         [](const MetadataEvent& e, double t) { return e.time < t; });
        if (at != s.metadata.end() && at->time == pts) continue;
        for (MetadataItem& item : p.metadata) item.time = pts;
        s.metadata.insert(at, {pts, std::move(p.metadata)});
    }
    s.segments.push_back({sequence, start, duration, s.endIndex(), bytes});
    s.cachedBytes += bytes;
    if (s.segments.size() == 1) s.loadedStart = start;
    s.loadedEnd = start + duration;
}

void Pipeline::evictBehindPlayhead() {
    PipelineState& s = state_;
    while (s.cachedBytes > kCacheBytes && s.segments.size() > 1) {
        const LoadedSegment& oldest = s.segments.front();
        if (oldest.endIndex > s.decoderIndex || oldest.start + oldest.duration > s.playhead - kKeepBehindSeconds) return;
        s.packets.erase(s.packets.begin(), s.packets.begin() + static_cast<std::ptrdiff_t>(oldest.endIndex - s.firstIndex));
        s.firstIndex = oldest.endIndex;
        s.cachedBytes -= oldest.bytes;
        s.segments.pop_front();
        s.loadedStart = s.segments.front().start;
    }
}

void Pipeline::loadLoop() {
    Playlist playlist = start_->playlist;
    size_t next = start_->firstSegment + 1;   // index in playlist.segments
    double nextStart = playlist.segments[start_->firstSegment].duration;
    int64_t nextSequence = playlist.segments[start_->firstSegment].sequence + 1;
    uint64_t generation = 0;
    auto nextReload = std::chrono::steady_clock::now();

    std::unique_lock lock(state_.mutex);
    PipelineState& s = state_;
    while (!s.stopping) {
        if (s.failure && s.generation == generation) {
            s.loaderWake.wait(lock);
            continue;
        }
        if (s.generation != generation) {   // the main thread jumped elsewhere
            generation = s.generation;
            if (s.restartSegment) {
                next = *s.restartSegment;
                nextStart = s.loadedStart;
                nextSequence = playlist.segments[next].sequence;
                s.restartSegment.reset();
            }
        }
        if (next >= playlist.segments.size()) {
            if (!playlist.isLive()) {
                s.loadFinished = true;
                s.decoderWake.notify_all();
                s.loaderWake.wait(lock);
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
            nextReload = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(std::max(0.5, playlist.targetDuration) * 1000));
            if (s.stopping) break;
            if (reloaded.error || reloaded.playlist->isMaster) {
                s.failure = reloaded.error.value_or(
                    MediaError::make(MediaErrorCode::DamagedContent, "Cannot Play", "The media playlist is damaged."));
                s.outputChanged.notify_all();
                s.decoderWake.notify_all();
                lock.unlock();
                onLoadingChange_();
                lock.lock();
                continue;
            }
            playlist = std::move(*reloaded.playlist);
            // Continue with the segment numbered next; when the list has moved past it, with its
            // oldest segment.
            const int64_t offset = nextSequence - playlist.mediaSequence;
            next = offset < 0 ? 0 : static_cast<size_t>(offset);
            continue;
        }
        if (s.loadedEnd - s.playhead > kLoadAheadSeconds && !s.decoderStarved) {
            s.loaderWake.wait(lock);
            continue;
        }

        const PlaylistSegment listed = playlist.segments[next];
        const auto address = entryAddress(start_->playlistUrl, listed.uri);
        lock.unlock();
        FetchResult fetched;
        DemuxResult demuxed;
        if (!address) {
            demuxed.error = MediaError::make(MediaErrorCode::DamagedContent, "Cannot Play", "The media playlist is damaged.");
        } else {
            fetched = fetch(*address, FetchKind::Segment, kMaxSegmentBytes, stop_);
            if (fetched.error) demuxed.error = fetched.error;
            else demuxed = demuxSegment(fetched.bytes, false);
        }
        lock.lock();
        if (s.stopping) break;
        if (s.generation != generation) continue;   // fetched for a position given up meanwhile
        if (demuxed.error) {
            s.failure = demuxed.error;
        } else {
            appendSegment(*demuxed.segment, listed.sequence, nextStart, listed.duration, fetched.bytes.size());
            evictBehindPlayhead();
            ++next;
            nextStart += listed.duration;
            nextSequence = listed.sequence + 1;
        }
        s.decoderWake.notify_all();
        s.outputChanged.notify_all();
        lock.unlock();
        onLoadingChange_();
        lock.lock();
    }
}

}  // namespace media
