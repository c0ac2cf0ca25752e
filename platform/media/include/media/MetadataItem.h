// One timed metadata item of a stream, as its ID3 tag carries it.
#pragma once

#include <foundation/Value.h>

#include <string>
#include <vector>

namespace media {

// ID3 frame identifiers as metadata keys.
inline constexpr const char* kMetadataKeySpaceID3 = "org.id3";
inline constexpr const char* kMetadataID3KeyGeneralEncapsulatedObject = "GEOB";

struct MetadataItem {
    std::string keySpace = kMetadataKeySpaceID3;
    std::string key;   // the frame identifier ("GEOB", "TIT2", "TXXX", "PRIV", ...)
    // Text frames: the text (UTF-8). A general encapsulated object whose MIME type is
    // "application/json": the parsed JSON (a dictionary for an object). Other frames and objects:
    // their bytes as a string.
    foundation::Value value;
    double time = 0;   // seconds on the item's timeline
};

using MetadataItems = std::vector<MetadataItem>;

}  // namespace media
