// The FFmpeg functions the media layer calls. The five libraries, and the hundred or so that
// they bring along (codecs, network and hardware libraries), are loaded when the first playlist
// or segment is read, not when a program that links media starts.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/MediaError.h"

namespace media {

// X(library, function): the library (avformat, avcodec, avutil, swresample, swscale) that
// defines the function.
#define MEDIA_FFMPEG_FUNCTIONS(X)                                                                 \
    X(avformat, avformat_alloc_context) X(avformat, avformat_open_input)                        \
    X(avformat, avformat_find_stream_info) X(avformat, avformat_close_input)                    \
    X(avformat, av_find_input_format) X(avformat, av_read_frame) X(avformat, avio_alloc_context) \
    X(avformat, avio_context_free) X(avformat, avio_open2) X(avformat, avio_read_partial)       \
    X(avformat, avio_closep)                                                                    \
    X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_get_name)                               \
    X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_free_context)                         \
    X(avcodec, avcodec_open2) X(avcodec, avcodec_flush_buffers)                                 \
    X(avcodec, avcodec_send_packet) X(avcodec, avcodec_receive_frame)                           \
    X(avcodec, avcodec_parameters_alloc) X(avcodec, avcodec_parameters_copy)                    \
    X(avcodec, avcodec_parameters_free) X(avcodec, avcodec_parameters_to_context)               \
    X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_move_ref)       \
    X(avcodec, av_packet_unref) X(avcodec, av_packet_clone)                                     \
    X(avutil, av_malloc) X(avutil, av_free) X(avutil, av_freep) X(avutil, av_rescale_q)         \
    X(avutil, av_dict_set) X(avutil, av_dict_free) X(avutil, av_frame_alloc)                    \
    X(avutil, av_frame_free) X(avutil, av_frame_ref) X(avutil, av_frame_unref)                  \
    X(avutil, av_frame_clone) X(avutil, av_channel_layout_copy)                                 \
    X(avutil, av_channel_layout_uninit) X(avutil, av_log_set_level) X(avutil, av_log_set_callback) \
    X(avutil, av_log_format_line)                                \
    X(swresample, swr_alloc_set_opts2) X(swresample, swr_init) X(swresample, swr_free)          \
    X(swresample, swr_get_out_samples) X(swresample, swr_convert)                               \
    X(swscale, sws_getCachedContext) X(swscale, sws_scale) X(swscale, sws_freeContext)

struct FFmpeg {
#define MEDIA_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    MEDIA_FFMPEG_FUNCTIONS(MEDIA_FFMPEG_MEMBER)
#undef MEDIA_FFMPEG_MEMBER
};

// Any thread. Loads the libraries on the first call (the versions the code was built against)
// and sends their errors to the process log at debug level. Null, logged once, when they cannot
// be loaded.
const FFmpeg* loadFFmpeg();

// What reading a playlist or segment reports when loadFFmpeg() fails.
MediaError ffmpegMissing();

// The functions, once loadFFmpeg() has succeeded: it has wherever a packet, a frame or a
// decoder exists, since each of them comes from a segment that was read.
const FFmpeg& ffmpeg();

}  // namespace media
