// The video player's demuxer on arbitrary transport-stream segments, read from memory as the
// player reads a fetched segment: a damaged segment is an error, never a read outside its
// bytes; a segment it takes has packets, each of a stream the segment names and each video or
// audio packet with its data, and a span that is not negative.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "SegmentDemuxer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const media::DemuxResult result = media::demuxSegment(std::span<const uint8_t>(data + 1, size - 1), data[0] & 1);
    if (!result.segment) {
        if (!result.error) std::abort();
        return 0;
    }
    const media::DemuxedSegment& segment = *result.segment;
    if (segment.packets.empty() || segment.span < 0) std::abort();
    for (const media::DemuxedPacket& packet : segment.packets) {
        if (packet.kind == media::MediaType::Video && !segment.video) std::abort();
        if (packet.kind == media::MediaType::Audio && !segment.audio) std::abort();
        if (packet.kind != media::MediaType::Metadata && !packet.packet) std::abort();
    }
    return 0;
}
