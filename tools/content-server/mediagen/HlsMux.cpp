// Cuts a transport stream into HLS segments at video key frames and writes their playlist, adding
// a timed ID3 metadata stream whose tags carry JSON objects at given times (the advertisement
// cues of the test video).
//   content-server-hlsmux SOURCE.ts OUT_DIR NAME SEGMENT_SECONDS [--cue SECONDS JSON]...
// writes OUT_DIR/NAME.m3u8 and OUT_DIR/NAME0.ts, NAME1.ts, ...
extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// MPEG transport stream clock of 90,000 ticks per second; every packet and cue time in main is
// converted to it, so 1 s is 90000 ticks and 450 ticks are 5 ms.
constexpr AVRational kMpegTicks{1, 90000};

// A cue from the command line: seconds after the first video time, and the JSON text to embed at
// that time.
struct Cue {
    double seconds;
    std::string json;
};

// Writes value as four big-endian bytes of 7 bits each with the top bit clear, e.g. 300 = 2*128 +
// 44 becomes 00 00 02 2C; only the low 28 bits are kept.
void putSyncSafe(std::string& out, uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<char>((value >> shift) & 0x7F));
}

// An ID3v2.4 tag with one GEOB frame: UTF-8 text, MIME type "application/json", no file name,
// no description, the JSON text as the object.
std::string id3WithJsonObject(const std::string& json) {
    std::string body;
    body.push_back('\x03');
    body += "application/json";
    body.push_back('\0');
    body.push_back('\0');   // file name
    body.push_back('\0');   // content description
    body += json;
    std::string frame = "GEOB";
    // The frame size counts only the body, not the 10-byte frame header built here, whose last two
    // bytes are zero flags.
    putSyncSafe(frame, static_cast<uint32_t>(body.size()));
    frame += std::string(2, '\0');
    frame += body;
    std::string tag = "ID3";
    // Tag header: major version 4, revision 0, no flags; its size then counts the whole frame,
    // frame header included.
    tag += {'\x04', '\0', '\0'};
    putSyncSafe(tag, static_cast<uint32_t>(frame.size()));
    return tag + frame;
}

// Writes one transport stream segment at a time as folder/name + index + ".ts"; open and close may
// alternate any number of times on one object, and the source context must outlive it because open
// and write read its streams.
class SegmentWriter {
public:
    SegmentWriter(const AVFormatContext& source, std::filesystem::path folder, std::string name)
        : source_(source), folder_(std::move(folder)), name_(std::move(name)) {}
    ~SegmentWriter() { close(); }

    bool open(int index) {
        const std::string file = (folder_ / (name_ + std::to_string(index) + ".ts")).string();
        if (avformat_alloc_output_context2(&out_, nullptr, "mpegts", file.c_str()) < 0) return false;
        // Output stream i copies source stream i, so a packet's stream_index names the same stream
        // on both sides and write() uses it unchanged.
        for (unsigned i = 0; i < source_.nb_streams; ++i) {
            AVStream* stream = avformat_new_stream(out_, nullptr);
            if (!stream || avcodec_parameters_copy(stream->codecpar, source_.streams[i]->codecpar) < 0) return false;
            stream->time_base = source_.streams[i]->time_base;
        }
        // Added after all copies, so the metadata stream's index equals the source's stream count.
        AVStream* id3 = avformat_new_stream(out_, nullptr);
        if (!id3) return false;
        id3->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        id3->codecpar->codec_id = AV_CODEC_ID_TIMED_ID3;
        id3->time_base = kMpegTicks;
        metadataIndex_ = id3->index;
        if (avio_open(&out_->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        // Writing the header may change the output time bases, which is why write() rescales
        // against out_'s streams rather than the values set above.
        return avformat_write_header(out_, nullptr) >= 0;
    }

    bool write(AVPacket& packet) {
        // Rewrites the packet's timestamps in place.
        av_packet_rescale_ts(&packet, source_.streams[packet.stream_index]->time_base,
                             out_->streams[packet.stream_index]->time_base);
        return av_interleaved_write_frame(out_, &packet) >= 0;
    }

    // The tag goes out in one metadata access unit cell (a 5-byte header before it), which is
    // what the transport-stream reader takes off a metadata stream's payload.
    bool writeMetadata(const std::string& tag, int64_t pts) {
        std::string cell;
        cell.push_back('\0');                                   // metadata service 0
        // The sequence byte wraps after 255 and keeps counting across segments, because open()
        // does not reset sequence_.
        cell.push_back(static_cast<char>(sequence_++ & 0xFF));
        cell.push_back('\xDF');   // a whole cell, random access point, reserved bits set
        cell.push_back(static_cast<char>((tag.size() >> 8) & 0xFF));
        cell.push_back(static_cast<char>(tag.size() & 0xFF));
        cell += tag;
        AVPacket* packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, static_cast<int>(cell.size())) < 0) return false;
        std::memcpy(packet->data, cell.data(), cell.size());
        packet->stream_index = metadataIndex_;
        // pts arrives in 90 kHz ticks and is used as both presentation and decode time.
        packet->pts = packet->dts = av_rescale_q(pts, kMpegTicks, out_->streams[metadataIndex_]->time_base);
        packet->flags |= AV_PKT_FLAG_KEY;
        const bool ok = av_interleaved_write_frame(out_, packet) >= 0;
        av_packet_free(&packet);
        return ok;
    }

    // Does nothing when no segment is open, so main and the destructor may both call it; the
    // trailer goes out before the file is closed and the context freed.
    void close() {
        if (!out_) return;
        av_write_trailer(out_);
        avio_closep(&out_->pb);
        avformat_free_context(out_);
        out_ = nullptr;
    }

private:
    const AVFormatContext& source_;
    std::filesystem::path folder_;
    std::string name_;
    AVFormatContext* out_ = nullptr;
    int metadataIndex_ = -1;
    int sequence_ = 0;
};

// Prints the message to stderr and yields exit status 1, so callers write return fail(...).
int fail(const char* what) {
    std::fprintf(stderr, "content-server-hlsmux: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return fail("usage: SOURCE.ts OUT_DIR NAME SEGMENT_SECONDS [--cue SECONDS JSON]...");
    const std::filesystem::path folder = argv[2];
    const std::string name = argv[3];
    const double segmentSeconds = std::atof(argv[4]);
    std::vector<Cue> cues;
    // Trailing arguments are read in triples; a missing value or any other word where --cue
    // belongs stops the program. atof gives 0 for non-numeric text, which the check below refuses
    // as a segment length.
    for (int i = 5; i < argc; i += 3) {
        if (std::strcmp(argv[i], "--cue") != 0 || i + 2 >= argc) return fail("expected --cue SECONDS JSON");
        cues.push_back({std::atof(argv[i + 1]), argv[i + 2]});
    }
    if (segmentSeconds <= 0) return fail("the segment length must be positive");

    AVFormatContext* source = nullptr;
    if (avformat_open_input(&source, argv[1], nullptr, nullptr) < 0) return fail("cannot open the source");
    if (avformat_find_stream_info(source, nullptr) < 0) return fail("cannot read the source's streams");
    const int video = av_find_best_stream(source, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return fail("the source has no video");
    std::filesystem::create_directories(folder);

    SegmentWriter writer(*source, folder, name);
    std::vector<double> durations;
    int64_t start = AV_NOPTS_VALUE;          // first video time, 90 kHz
    int64_t segmentStart = AV_NOPTS_VALUE;   // the open segment's first video time
    int64_t lastVideoEnd = 0;
    size_t nextCue = 0;
    AVPacket* packet = av_packet_alloc();
    // Per packet: convert its time to 90 kHz, maybe cut a segment on a video key frame, drop it
    // while no segment is open, emit due cues, then write it.
    while (av_read_frame(source, packet) >= 0) {
        const AVStream* stream = source->streams[packet->stream_index];
        const bool isVideo = packet->stream_index == video;
        const int64_t pts = packet->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                          : av_rescale_q(packet->pts, stream->time_base, kMpegTicks);
        if (isVideo && pts != AV_NOPTS_VALUE) {
            // start comes from the first timed video packet, even one dropped for preceding the
            // first key frame; cue times count from it.
            if (start == AV_NOPTS_VALUE) start = pts;
            // Due once the open segment has lasted the target less 450 ticks, so a slightly early
            // key frame still cuts: for 6 s the limit is 540000 - 450 = 539550 ticks, and a key
            // frame at 5.996 s (539640) starts a new segment.
            const bool due = segmentStart == AV_NOPTS_VALUE ||
                             (pts - segmentStart) >= std::llround(segmentSeconds * 90000 - 450);
            if ((packet->flags & AV_PKT_FLAG_KEY) && due) {
                if (segmentStart != AV_NOPTS_VALUE) {
                    writer.close();
                    durations.push_back((pts - segmentStart) / 90000.0);
                }
                // Files are numbered by the count of recorded durations: NAME0.ts first, one more
                // after each close.
                if (!writer.open(static_cast<int>(durations.size()))) return fail("cannot write a segment");
                segmentStart = pts;
            }
            const int64_t frame = packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, kMpegTicks)
                                                       : 0;
            // The furthest video end seen (pts plus duration, or just pts when duration is
            // unknown) sizes the last segment, which has no later key frame to measure against.
            lastVideoEnd = std::max(lastVideoEnd, pts + frame);
        }
        if (segmentStart == AV_NOPTS_VALUE) {   // nothing before the first key frame
            av_packet_unref(packet);
            continue;
        }
        // Cues compare against decode time, falling back to pts; a packet with neither emits none.
        // Cues fire in the order given, each after all before it, and one later than the last
        // packet is never written. Example: start 126000 and a cue at 10 s fires at 1026000 into
        // the open segment.
        const int64_t dts = packet->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(packet->dts, stream->time_base, kMpegTicks);
        while (nextCue < cues.size() && dts != AV_NOPTS_VALUE &&
               dts >= start + std::llround(cues[nextCue].seconds * 90000)) {
            const int64_t at = start + std::llround(cues[nextCue].seconds * 90000);
            if (!writer.writeMetadata(id3WithJsonObject(cues[nextCue].json), at)) return fail("cannot write a cue");
            ++nextCue;
        }
        if (!writer.write(*packet)) return fail("cannot write a packet");
        av_packet_unref(packet);
    }
    writer.close();
    av_packet_free(&packet);
    avformat_close_input(&source);
    // No timed video key frame was seen, so no segment was opened.
    if (segmentStart == AV_NOPTS_VALUE) return fail("the source has no key frame");
    durations.push_back((lastVideoEnd - segmentStart) / 90000.0);

    double longest = 0;
    for (double d : durations) longest = std::max(longest, d);
    std::ofstream playlist(folder / (name + ".m3u8"));
    // The longest segment rounded up to whole seconds, e.g. 6.006 s gives 7.
    playlist << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" << static_cast<int>(std::ceil(longest))
             << "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    char line[64];
    for (size_t i = 0; i < durations.size(); ++i) {
        std::snprintf(line, sizeof line, "#EXTINF:%.6f,\n", durations[i]);
        playlist << line << name << i << ".ts\n";
    }
    playlist << "#EXT-X-ENDLIST\n";
    return playlist.good() ? 0 : fail("cannot write the playlist");
}
