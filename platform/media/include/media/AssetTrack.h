// The tracks an asset finds in its stream.
#pragma once

#include <string>

namespace media {

enum class MediaType { Video, Audio, Metadata };

struct AssetTrack {
    MediaType mediaType = MediaType::Video;
    std::string codecName;
    int width = 0;          // video
    int height = 0;
    int sampleRate = 0;     // audio
    int channels = 0;
    bool decodable = false;
};

}  // namespace media
