// Reads ID3v2.3 and ID3v2.4 tags, the timed metadata that HLS streams carry in a metadata
// stream of their segments.
#pragma once

#include <cstdint>
#include <span>

#include "media/MetadataItem.h"

namespace media {

// The frames of every tag in `bytes` (tags may follow one another), each an item at `time`.
// Reading stops at the first malformed tag, keeping what came before; frames that are
// compressed or encrypted are skipped. Never reads outside `bytes`.
MetadataItems parseId3Tags(std::span<const uint8_t> bytes, double time);

}  // namespace media
