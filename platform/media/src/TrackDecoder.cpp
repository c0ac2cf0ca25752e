#include "TrackDecoder.h"

#include <cairo.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "FFmpeg.h"
#include "PipelineState.h"

namespace media {

// The destructors free only what was made, so that an unused converter does not load FFmpeg.
TrackDecoder::~TrackDecoder() {
    if (frame_) ffmpeg().av_frame_free(&frame_);
    if (context_) ffmpeg().avcodec_free_context(&context_);
}

bool TrackDecoder::open(const CodecSetup& setup) {
    if (!setup.parameters) return false;
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(setup.parameters->codec_id);
    if (!codec) return false;
    context_ = ffmpeg().avcodec_alloc_context3(codec);
    frame_ = ffmpeg().av_frame_alloc();
    if (!context_ || !frame_ || ffmpeg().avcodec_parameters_to_context(context_, setup.parameters.get()) < 0) return false;
    context_->pkt_timebase = AVRational{1, 90000};
    context_->thread_count = 1;
    if (ffmpeg().avcodec_open2(context_, codec, nullptr) < 0) {
        ffmpeg().avcodec_free_context(&context_);
        return false;
    }
    return true;
}

void TrackDecoder::decode(const AVPacket* packet, const std::function<void(const AVFrame&)>& take) {
    if (!context_) return;
    if (ffmpeg().avcodec_send_packet(context_, packet) < 0 && packet) return;
    while (ffmpeg().avcodec_receive_frame(context_, frame_) >= 0) {
        take(*frame_);
        ffmpeg().av_frame_unref(frame_);
    }
}

void TrackDecoder::reset() {
    if (context_) ffmpeg().avcodec_flush_buffers(context_);
}

// Pixel buffers of one size, handed out for pictures and given back when their surface is
// destroyed (on whichever thread lets the last image go). A size change lets the old ones go.
class PixelBufferPool {
public:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<uint8_t, Free>;

    Buffer take(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (bytes == bytes_ && !free_.empty()) {
                Buffer buffer = std::move(free_.back());
                free_.pop_back();
                return buffer;
            }
            if (bytes != bytes_) {
                free_.clear();
                bytes_ = bytes;
            }
        }
        // Aligned for the converter's vector instructions.
        return Buffer(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    }

    void giveBack(Buffer buffer, size_t bytes) {
        std::lock_guard lock(mutex_);
        if (bytes == bytes_ && free_.size() < kKept) free_.push_back(std::move(buffer));
    }

private:
    static constexpr size_t kKept = 16;
    std::mutex mutex_;
    size_t bytes_ = 0;
    std::vector<Buffer> free_;
};

namespace {

// Rides on a surface as its user data: gives the buffer back when the surface goes.
struct BorrowedBuffer {
    std::shared_ptr<PixelBufferPool> pool;
    PixelBufferPool::Buffer buffer;
    size_t bytes;
};

const cairo_user_data_key_t kBorrowedBufferKey{};

void giveBackBuffer(void* data) {
    std::unique_ptr<BorrowedBuffer> borrowed(static_cast<BorrowedBuffer*>(data));
    borrowed->pool->giveBack(std::move(borrowed->buffer), borrowed->bytes);
}

}  // namespace

PictureConverter::PictureConverter() : buffers_(std::make_shared<PixelBufferPool>()) {}

PictureConverter::~PictureConverter() {
    if (scaler_) ffmpeg().sws_freeContext(scaler_);
}

ui::ImagePtr PictureConverter::convert(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return nullptr;
    // AV_PIX_FMT_RGB32 is ARGB in a native-endian 32-bit word, its alpha opaque: the words of
    // Cairo's RGB24, whose top byte Cairo leaves unused. Cairo draws such a picture by copying
    // it, where an ARGB32 one would be blended pixel by pixel.
    scaler_ = ffmpeg().sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                   frame.width, frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, frame.width);
    if (!scaler_ || stride <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(frame.height);
    auto borrowed = std::make_unique<BorrowedBuffer>(BorrowedBuffer{buffers_, buffers_->take(bytes), bytes});
    if (!borrowed->buffer) return nullptr;
    uint8_t* planes[4] = {borrowed->buffer.get(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    ffmpeg().sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(planes[0], CAIRO_FORMAT_RGB24, frame.width, frame.height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kBorrowedBufferKey, borrowed.get(), giveBackBuffer) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    borrowed.release();   // the surface owns it now
    return ui::Image::adopt(surface, 1);
}

SoundConverter::~SoundConverter() {
    if (resampler_) ffmpeg().swr_free(&resampler_);
}

std::vector<int16_t> SoundConverter::convert(const AVFrame& frame) {
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0) return {};
    if (!resampler_ || inputRate_ != frame.sample_rate || inputFormat_ != frame.format ||
        inputChannels_ != frame.ch_layout.nb_channels) {
        ffmpeg().swr_free(&resampler_);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout input{};   // the library takes layouts by non-const pointer
        const bool set = ffmpeg().av_channel_layout_copy(&input, &frame.ch_layout) >= 0 &&
                         ffmpeg().swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kOutputSampleRate, &input,
                                             static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                             nullptr) >= 0;
        ffmpeg().av_channel_layout_uninit(&input);
        if (!set || ffmpeg().swr_init(resampler_) < 0) {
            ffmpeg().swr_free(&resampler_);
            return {};
        }
        inputRate_ = frame.sample_rate;
        inputFormat_ = frame.format;
        inputChannels_ = frame.ch_layout.nb_channels;
    }
    const int room = ffmpeg().swr_get_out_samples(resampler_, frame.nb_samples);
    if (room <= 0) return {};
    std::vector<int16_t> samples(static_cast<size_t>(room) * kOutputChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
    const int made = ffmpeg().swr_convert(resampler_, out, room, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    samples.resize(made > 0 ? static_cast<size_t>(made) * kOutputChannels : 0);
    return samples;
}

}  // namespace media
