// The decoding thread of a pipeline: takes the loaded packets in order, decodes pictures and
// sound, and queues them for the main thread, a few frames ahead. After a jump it starts again
// at a key frame and shows nothing before the target but the frame that covers it.
#include "Pipeline.h"

#include <utility>

#include "FFmpeg.h"
#include "SegmentTimeline.h"
#include "TrackDecoder.h"

namespace media {
namespace {

// A frame kept back while decoding runs up to a jump's target, shown when the next one passes it.
class HeldFrame {
public:
    HeldFrame() : frame_(ffmpeg().av_frame_alloc()) {}
    ~HeldFrame() { ffmpeg().av_frame_free(&frame_); }
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;
    void hold(const AVFrame& frame) {
        ffmpeg().av_frame_unref(frame_);
        held_ = ffmpeg().av_frame_ref(frame_, &frame) >= 0;
    }
    const AVFrame* get() const { return held_ ? frame_ : nullptr; }
    void clear() {
        ffmpeg().av_frame_unref(frame_);
        held_ = false;
    }

private:
    AVFrame* frame_;
    bool held_ = false;
};

// A new reference to the frame's planes, for the main thread.
std::shared_ptr<const AVFrame> sharedCopy(const AVFrame& frame) {
    return std::shared_ptr<const AVFrame>(ffmpeg().av_frame_clone(&frame), [](const AVFrame* f) {
        auto* owned = const_cast<AVFrame*>(f);
        ffmpeg().av_frame_free(&owned);
    });
}

// Packets carry item ticks (see appendSegment).
std::optional<double> secondsOf(const AVFrame& frame) {
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE) return std::nullopt;
    return static_cast<double>(frame.best_effort_timestamp) / kTicksPerSecond;
}

}  // namespace

void Pipeline::decodeLoop() {
    TrackDecoder video;
    TrackDecoder audio;
    if (start_->first.video) video.open(*start_->first.video);
    if (start_->first.audio) audio.open(*start_->first.audio);
    SoundConverter sound;
    HeldFrame held;
    std::optional<double> target;   // after a jump, until a frame passes it
    double soundFrom = 0;           // sound ending before the last jump's target is dropped
    // Where the next sound frame starts when it comes without a time of its own (a transport
    // stream stamps only the first frame of each packet); unknown after a jump until one has.
    std::optional<double> soundNext;
    double lastPicture = 0;
    bool drained = false;
    bool needKeyFrame = false;

    std::unique_lock lock(state_.mutex);
    PipelineState& s = state_;
    s.decoderMakesPictures = video.isOpen();
    uint64_t serial = s.outputSerial;
    size_t index = s.firstIndex;
    std::vector<VideoFrame> frames;
    std::vector<AudioChunk> chunks;

    // These run with the lock released: decoded frames become output, the one that covers a
    // jump's target kept back until the next frame passes the target.
    const auto releaseHeld = [&] {
        if (const AVFrame* covering = held.get())
            frames.push_back({secondsOf(*covering).value_or(lastPicture), sharedCopy(*covering)});
        held.clear();
        target.reset();
    };
    const auto takePicture = [&](const AVFrame& frame) {
        const double pts = lastPicture = secondsOf(frame).value_or(lastPicture);
        if (target && pts <= *target) {
            held.hold(frame);
            return;
        }
        if (target) releaseHeld();
        frames.push_back({pts, sharedCopy(frame)});
    };
    const auto takeSound = [&](const AVFrame& frame) {
        const std::optional<double> pts = secondsOf(frame) ? secondsOf(frame) : soundNext;
        if (!pts) return;
        const double length = frame.sample_rate > 0 ? double(frame.nb_samples) / frame.sample_rate : 0;
        soundNext = *pts + length;
        if (*pts + length <= soundFrom) return;
        chunks.push_back({*pts, sound.convert(frame)});
    };

    while (!s.stopping) {
        if (s.decoderRestart) {
            index = s.decoderRestart->startIndex;
            target = s.decoderRestart->target;
            soundFrom = *target;
            serial = s.outputSerial;
            s.decoderRestart.reset();
            held.clear();
            soundNext.reset();
            drained = false;
            needKeyFrame = true;
            lock.unlock();
            video.reset();
            audio.reset();
            lock.lock();
            continue;
        }
        // Once full, the queue drains to half before decoding goes on: the decoder then runs in
        // bursts of frames, not a frame for every one the main thread takes.
        if (s.queuedOutput() >= s.outputLimit() || (s.decoderFull && s.outputOverHalf())) {
            s.decoderFull = true;
            s.decoderWake.wait(lock);
            continue;
        }
        s.decoderFull = false;
        s.decoderIndex = index;
        if (index >= s.endIndex()) {
            if ((s.loadFinished || s.failure) && !drained) {   // nothing more comes: what is loaded plays to its end
                lock.unlock();
                video.decode(nullptr, takePicture);
                audio.decode(nullptr, takeSound);
                releaseHeld();   // the last frame covers a target past the end
                lock.lock();
                drained = true;
            } else if (held.get()) {
                releaseHeld();   // nothing more is loaded yet: show what covers the target so far
            } else {
                const bool starved = !s.loadFinished;
                if (starved != s.decoderStarved) s.loaderWake.notify_all();
                s.decoderStarved = starved;
                s.decoderEnded = s.loadFinished;
                s.outputChanged.notify_all();
                s.decoderWake.wait(lock);
                continue;
            }
        } else {
            if (index < s.firstIndex) index = s.firstIndex;   // forgotten underneath: go on at the oldest
            const TimedPacket packet = s.packets[index - s.firstIndex];
            ++index;
            s.decoderStarved = false;
            lock.unlock();
            if (packet.kind == MediaType::Video) {
                if (needKeyFrame && !packet.keyframe) {
                    lock.lock();
                    continue;
                }
                needKeyFrame = false;
                video.decode(packet.packet.get(), takePicture);
            } else if (packet.kind == MediaType::Audio) {
                audio.decode(packet.packet.get(), takeSound);
            }
            lock.lock();
        }
        if (serial != s.outputSerial) {   // a jump came while decoding: this output is stale
            frames.clear();
            chunks.clear();
            continue;
        }
        if (frames.empty() && chunks.empty()) continue;
        for (VideoFrame& f : frames) s.frames.push_back(std::move(f));
        for (AudioChunk& c : chunks) s.audio.push_back(std::move(c));
        frames.clear();
        chunks.clear();
        // A main thread waiting for output is woken once the queue is half full, or when decoding
        // stops for now (starved, ended, full), not for every packet: on one core each wake is
        // two thread switches.
        if (s.outputOverHalf()) s.outputChanged.notify_all();
        if (std::exchange(s.outputAwaited, false)) {
            lock.unlock();
            onLateOutput_();
            lock.lock();
        }
    }
}

}  // namespace media
