/*
 * Demuxes one MPEG-TS segment held in memory, with FFmpeg reading through a custom in-memory
 * reader. Only the first video stream and the first audio stream are kept, along with every
 * timed-ID3 stream, and all times are rescaled to 90 kHz ticks. Metadata packets are parsed into
 * tags and released. Picture and sound packets are moved into shared ownership. Afterwards untimed
 * packets get estimated times, and the segment's first time and span are worked out. Failing to
 * open, probe or find any timed picture or sound gives a damaged-content error.
 */
#include "SegmentDemuxer.h"

#include <algorithm>
#include <cstring>

#include "FFmpeg.h"
#include "Id3Tag.h"

namespace media {
namespace {

constexpr int kIoBufferSize = 32 * 1024;
// The 90 kHz clock of MPEG-TS, in which every DemuxedPacket time is given.
constexpr AVRational kMpegTicks{1, 90000};

struct MemoryReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// Example: 100 bytes at position 96 and a request for 32 copy 4. The next read returns end of
// file.
int readMemory(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<MemoryReader*>(opaque);
    const size_t count = std::min(static_cast<size_t>(size), reader->bytes.size() - reader->position);
    if (count == 0) return AVERROR_EOF;
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

// AVSEEK_SIZE asks only for the total size. The AVSEEK_FORCE bit is ignored. A target outside
// 0..size is refused and leaves the position as it was.
int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<int64_t>(reader->bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: target += static_cast<int64_t>(reader->position); break;
        case SEEK_END: target += size; break;
        default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) return AVERROR(EINVAL);
    reader->position = static_cast<size_t>(target);
    return target;
}

// The demuxer over the memory reader, closed with everything it owns.
class MemoryDemuxer {
public:
    explicit MemoryDemuxer(std::span<const uint8_t> bytes) : reader_{bytes} {}
    // With custom I/O, closing the input leaves the I/O context and its buffer to be freed here.
    // The buffer is freed through the context, since the library may have replaced it.
    ~MemoryDemuxer() {
        ffmpeg().avformat_close_input(&format_);
        if (io_) ffmpeg().av_freep(&io_->buffer);
        ffmpeg().avio_context_free(&io_);
    }
    MemoryDemuxer(const MemoryDemuxer&) = delete;
    MemoryDemuxer& operator=(const MemoryDemuxer&) = delete;

    // On any failure, what was allocated so far is freed by the destructor.
    bool open() {
        auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kIoBufferSize));
        if (!buffer) return false;
        io_ = ffmpeg().avio_alloc_context(buffer, kIoBufferSize, 0, &reader_, readMemory, nullptr, seekMemory);
        if (!io_) {
            ffmpeg().av_free(buffer);
            return false;
        }
        format_ = ffmpeg().avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // On failure the library frees the context itself.
        return ffmpeg().avformat_open_input(&format_, nullptr, ffmpeg().av_find_input_format("mpegts"), nullptr) >= 0;
    }
    AVFormatContext* operator->() const { return format_; }
    AVFormatContext* get() const { return format_; }

private:
    MemoryReader reader_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

// Only timed-ID3 data streams count as metadata. All other streams are left out.
std::optional<MediaType> kindOf(const AVCodecParameters& p) {
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) return MediaType::Video;
    if (p.codec_type == AVMEDIA_TYPE_AUDIO) return MediaType::Audio;
    if (p.codec_type == AVMEDIA_TYPE_DATA && p.codec_id == AV_CODEC_ID_TIMED_ID3) return MediaType::Metadata;
    return std::nullopt;
}

CodecSetup setupOf(const AVCodecParameters& p) {
    AVCodecParameters* copy = ffmpeg().avcodec_parameters_alloc();
    if (copy) ffmpeg().avcodec_parameters_copy(copy, &p);
    return {std::shared_ptr<const AVCodecParameters>(copy, [](const AVCodecParameters* q) {
                auto* owned = const_cast<AVCodecParameters*>(q);
                ffmpeg().avcodec_parameters_free(&owned);
            }),
            ffmpeg().avcodec_get_name(p.codec_id)};
}

// Metadata is always decodable; picture and sound are decodable only if FFmpeg has a decoder for
// the codec.
AssetTrack trackOf(MediaType kind, const AVCodecParameters& p) {
    AssetTrack info;
    info.mediaType = kind;
    info.codecName = ffmpeg().avcodec_get_name(p.codec_id);
    info.width = p.width;
    info.height = p.height;
    info.sampleRate = p.sample_rate;
    info.channels = p.ch_layout.nb_channels;
    info.decodable = kind == MediaType::Metadata || ffmpeg().avcodec_find_decoder(p.codec_id) != nullptr;
    return info;
}

// Gives the untimed packets of one kind estimated times: evenly between the timed packets around
// them, and after the last one at the kind's usual spacing; with no timed one at all, `fallback`.
// Returns that spacing (0 when unknown).
int64_t estimateUntimed(std::vector<DemuxedPacket>& packets, MediaType kind, int64_t fallback) {
    std::vector<size_t> ofKind;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].kind == kind) ofKind.push_back(i);
    std::optional<size_t> firstTimed, lastTimed;   // positions in ofKind
    for (size_t k = 0; k < ofKind.size(); ++k) {
        if (!packets[ofKind[k]].timed) continue;
        if (!firstTimed) firstTimed = k;
        lastTimed = k;
    }
    if (!firstTimed) {
        // With no timed packet of the kind, all of them sit at the fallback, and the spacing is
        // reported as unknown.
        for (size_t i : ofKind) packets[i].pts = packets[i].dts = fallback;
        return 0;
    }
    const int64_t spanned = tickDifference(packets[ofKind[*lastTimed]].pts, packets[ofKind[*firstTimed]].pts);
    // A single timed packet gives spacing 0, so untimed packets after it take its time.
    const int64_t spacing = *lastTimed > *firstTimed ? std::max<int64_t>(0, spanned) / int64_t(*lastTimed - *firstTimed) : 0;
    size_t previous = *firstTimed;
    for (size_t k = *firstTimed + 1; k < ofKind.size(); ++k) {
        DemuxedPacket& p = packets[ofKind[k]];
        if (p.timed) {
            previous = k;
            continue;
        }
        // The next timed packet of the kind, if any, to space this run between.
        size_t next = k;
        while (next < ofKind.size() && !packets[ofKind[next]].timed) ++next;
        const int64_t from = packets[ofKind[previous]].pts;
        const int64_t step = next < ofKind.size()
                                 ? tickDifference(packets[ofKind[next]].pts, from) / int64_t(next - previous)
                                 : spacing;
        for (; k < next; ++k) {
            DemuxedPacket& untimed = packets[ofKind[k]];
            untimed.pts = untimed.dts = from + step * int64_t(k - previous);
        }
        previous = next;
    }
    // Untimed packets before the first timed one have nothing to go by: they count as starting with it.
    for (size_t k = 0; k < *firstTimed; ++k) packets[ofKind[k]].pts = packets[ofKind[k]].dts = packets[ofKind[*firstTimed]].pts;
    return spacing;
}

MediaError damaged() {
    return MediaError::make(MediaErrorCode::DamagedContent, "Cannot Decode", "A media segment is damaged.");
}

}  // namespace

// readStreamDetails adds FFmpeg's stream probing and the track descriptions. Without it only the
// codec setups and packets are read.
DemuxResult demuxSegment(std::span<const uint8_t> bytes, bool readStreamDetails) {
    const FFmpeg* loaded = loadFFmpeg();
    if (!loaded) return {std::nullopt, ffmpegMissing()};
    const FFmpeg& av = *loaded;
    MemoryDemuxer demuxer(bytes);
    if (!demuxer.open()) return {std::nullopt, damaged()};
    if (readStreamDetails && av.avformat_find_stream_info(demuxer.get(), nullptr) < 0) return {std::nullopt, damaged()};

    DemuxedSegment segment;
    std::vector<std::optional<MediaType>> kinds;
    for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
        const AVCodecParameters& p = *demuxer->streams[i]->codecpar;
        const std::optional<MediaType> kind = kindOf(p);
        // The first stream of each kind is played; further ones are left out.
        const bool taken = (kind == MediaType::Video && !segment.video) || (kind == MediaType::Audio && !segment.audio) ||
                           kind == MediaType::Metadata;
        kinds.push_back(taken ? kind : std::nullopt);
        if (!taken) continue;
        if (kind == MediaType::Video) segment.video = setupOf(p);
        if (kind == MediaType::Audio) segment.audio = setupOf(p);
        if (readStreamDetails) segment.tracks.push_back(trackOf(*kind, p));
    }

    std::optional<int64_t> firstVideo;
    std::optional<int64_t> firstAudio;
    AVPacket* packet = av.av_packet_alloc();
    // A read error and the end of input both end the loop: the packets read so far are kept.
    while (packet && av.av_read_frame(demuxer.get(), packet) >= 0) {
        const auto index = static_cast<size_t>(packet->stream_index);
        const std::optional<MediaType> kind = index < kinds.size() ? kinds[index] : std::nullopt;
        // Metadata without a time cannot be placed; untimed sound and pictures still play.
        if (!kind || (*kind == MediaType::Metadata && packet->pts == AV_NOPTS_VALUE)) {
            av.av_packet_unref(packet);
            continue;
        }
        const AVRational base = demuxer->streams[index]->time_base;
        DemuxedPacket out;
        out.kind = *kind;
        out.timed = packet->pts != AV_NOPTS_VALUE;
        if (out.timed) {
            out.pts = av.av_rescale_q(packet->pts, base, kMpegTicks);
            // A packet without a decode time uses its presentation time.
            out.dts = packet->dts == AV_NOPTS_VALUE ? out.pts : av.av_rescale_q(packet->dts, base, kMpegTicks);
        }
        out.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (*kind == MediaType::Metadata) {
            out.metadata = parseId3Tags({packet->data, static_cast<size_t>(packet->size)}, 0);
            av.av_packet_unref(packet);
        } else {
            std::optional<int64_t>& first = *kind == MediaType::Video ? firstVideo : firstAudio;
            // Keeps each kind's earliest timed presentation, compared through tickDifference.
            if (out.timed && (!first || tickDifference(out.pts, *first) < 0)) first = out.pts;
            AVPacket* moved = av.av_packet_alloc();
            // If allocation fails, reading stops and the packets so far are kept.
            if (!moved) break;
            av.av_packet_move_ref(moved, packet);
            out.packet = std::shared_ptr<const AVPacket>(moved, [](const AVPacket* p) {
                auto* owned = const_cast<AVPacket*>(p);
                ffmpeg().av_packet_free(&owned);
            });
        }
        segment.packets.push_back(std::move(out));
    }
    av.av_packet_free(&packet);
    if (!firstVideo && !firstAudio) return {std::nullopt, damaged()};
    // The earliest picture time is preferred. The sound's is used only when there is no timed
    // picture.
    segment.firstPts = firstVideo ? *firstVideo : *firstAudio;
    // Indexed by whether the kind is audio: [0] video, [1] audio.
    const int64_t spacing[] = {estimateUntimed(segment.packets, MediaType::Video, segment.firstPts),
                               estimateUntimed(segment.packets, MediaType::Audio, segment.firstPts)};
    for (const DemuxedPacket& p : segment.packets) {
        if (p.kind == MediaType::Metadata) continue;
        // The span reaches the farthest packet end after firstPts. Example: first 900000, a packet
        // at 1440000 lasting 1920 gives 541920 ticks, about 6.02 s.
        const int64_t given = p.packet->duration > 0 ? av.av_rescale_q(p.packet->duration,
                                                                       demuxer->streams[p.packet->stream_index]->time_base,
                                                                       kMpegTicks)
                                                     : 0;
        const int64_t length = given > 0 ? given : spacing[p.kind == MediaType::Audio];
        segment.span = std::max(segment.span, tickDifference(p.pts, segment.firstPts) + length);
    }
    return {std::move(segment), std::nullopt};
}

}  // namespace media
