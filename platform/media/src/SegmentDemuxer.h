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
struct DemuxedPacket {
    MediaType kind = MediaType::Video;
    int64_t pts = 0;
    int64_t dts = 0;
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
};

struct DemuxResult {
    std::optional<DemuxedSegment> segment;
    std::optional<MediaError> error;
};

// `readStreamDetails` also reads sizes and sample rates for the tracks (slower: for the first
// segment). A segment that is not a transport stream, or has no video or audio packet, is damaged.
DemuxResult demuxSegment(std::span<const uint8_t> bytes, bool readStreamDetails);

}  // namespace media
