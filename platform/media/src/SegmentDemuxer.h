// Splits one transport-stream segment, held in memory, into the compressed packets of its
// video, audio and timed-metadata streams.
#pragma once

extern "C" {
struct AVCodecParameters;
struct AVPacket;
}

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/AssetTrack.h"
#include "media/MediaError.h"
#include "media/MetadataItem.h"

namespace media {

// A stream's decoder set-up, shared read-only between threads.
struct CodecSetup {
    std::shared_ptr<const AVCodecParameters> parameters;
    std::string codecName;
};

// Times in 90 kHz ticks as the segment gives them; no payload for metadata, whose tags are read.
// A transport stream stamps a PES packet, not every frame in it: several sound frames share one
// PES, and only the first comes with a time. The others are kept, untimed (the decoder counts
// their samples on from the last time it had); their `pts` here is an estimate spaced between
// their timed neighbours, for finding and measuring segments.
struct DemuxedPacket {
    MediaType kind = MediaType::Video;
    int64_t pts = 0;
    int64_t dts = 0;
    bool timed = true;
    bool keyframe = false;
    std::shared_ptr<const AVPacket> packet;   // video and audio
    MetadataItems metadata;                    // metadata; item times still 0
};

struct DemuxedSegment {
    std::vector<DemuxedPacket> packets;
    std::optional<CodecSetup> video;
    std::optional<CodecSetup> audio;
    std::vector<AssetTrack> tracks;   // filled when the stream details were read
    int64_t firstPts = 0;            // the earliest video time (audio time without video): time 0
    int64_t span = 0;                // ticks from firstPts to the end of its last frame
};

struct DemuxResult {
    std::optional<DemuxedSegment> segment;
    std::optional<MediaError> error;
};

// Transport-stream clocks wrap at 2^33 ticks (about 26.5 hours): the difference of two times is
// read modulo that, within half a wrap either way.
inline int64_t tickDifference(int64_t later, int64_t earlier) {
    constexpr int64_t kWrap = int64_t{1} << 33;
    int64_t delta = (later - earlier) & (kWrap - 1);
    if (delta >= kWrap / 2) delta -= kWrap;
    return delta;
}

// `readStreamDetails` also reads sizes and sample rates for the tracks (slower: for the first
// segment). A segment that is not a transport stream, or has no video or audio packet, is damaged.
DemuxResult demuxSegment(std::span<const uint8_t> bytes, bool readStreamDetails);

}  // namespace media
