// The codec stage behind the video player's demuxer on arbitrary transport-stream segments: the
// segment is demuxed as the player demuxes a fetched one, each of its video and audio streams
// gets a decoder from the stream's own set-up, every packet is decoded (then the decoders are
// drained), and every frame becomes a picture or sound samples as the player hands them on.
// Nothing may crash or read outside a buffer; a picture has the frame's size.
//
// Input: a byte whose bit 0 asks the demuxer for the stream details, then the segment.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FFmpeg.h"
#include "SegmentDemuxer.h"
#include "TrackDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const media::DemuxResult result = media::demuxSegment(std::span<const uint8_t>(data + 1, size - 1), data[0] & 1);
    if (!result.segment) return 0;
    const media::DemuxedSegment& segment = *result.segment;

    media::TrackDecoder video, audio;
    if (segment.video) video.open(*segment.video);
    if (segment.audio) audio.open(*segment.audio);
    media::PictureConverter pictures;
    media::SoundConverter sound;
    const auto takePicture = [&](const AVFrame& frame) {
        const ui::ImagePtr picture = pictures.convert(frame);
        if (picture && (picture->pixelWidth() != frame.width || picture->pixelHeight() != frame.height)) std::abort();
    };
    const auto takeSound = [&](const AVFrame& frame) { (void)sound.convert(frame); };
    for (const media::DemuxedPacket& packet : segment.packets) {
        if (packet.kind == media::MediaType::Video) video.decode(packet.packet.get(), takePicture);
        if (packet.kind == media::MediaType::Audio) audio.decode(packet.packet.get(), takeSound);
    }
    video.decode(nullptr, takePicture);
    audio.decode(nullptr, takeSound);
    return 0;
}
