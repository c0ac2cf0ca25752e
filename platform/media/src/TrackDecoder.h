// libavcodec behind small classes: a track's decoder, and the conversions of its frames into
// what the player hands on (pictures the views can draw, and the sound output's samples).
#pragma once

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
}

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SegmentDemuxer.h"
#include "ui/Image.h"

namespace media {

// One thread at a time.
class TrackDecoder {
public:
    TrackDecoder() = default;
    ~TrackDecoder();
    TrackDecoder(const TrackDecoder&) = delete;
    TrackDecoder& operator=(const TrackDecoder&) = delete;

    // False when no decoder takes the codec. Packets are in 90 kHz ticks; decoding uses one thread.
    bool open(const CodecSetup& setup);
    bool isOpen() const { return context_ != nullptr; }
    // Sends a packet (null: the end, which drains the decoder) and hands each frame that comes
    // out to `take`. A packet the decoder refuses as damaged is skipped.
    void decode(const AVPacket* packet, const std::function<void(const AVFrame&)>& take);
    // Forgets what is buffered, as before a jump.
    void reset();

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
};

class PixelBufferPool;

// Video frames as opaque images (Cairo's RGB24: native-endian words, top byte 0xFF), same size. The
// images' pixel buffers come back to the converter when the last image using one is gone, so a
// playing video does not allocate (and the system clear) a new picture's memory for every frame.
class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    // Null when the frame cannot be converted.
    ui::ImagePtr convert(const AVFrame& frame);

private:
    SwsContext* scaler_ = nullptr;
    std::shared_ptr<PixelBufferPool> buffers_;
};

// Audio frames as interleaved signed 16-bit stereo at the output rate.
class SoundConverter {
public:
    SoundConverter() = default;
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;
    std::vector<int16_t> convert(const AVFrame& frame);

private:
    SwrContext* resampler_ = nullptr;
    int inputRate_ = 0;
    int inputFormat_ = -1;
    int inputChannels_ = 0;
};

}  // namespace media
