// ID3 tag reader on arbitrary bytes: never crashes or reads outside them (the sanitizers watch),
// and every item it gives is a frame of four identifier characters.
#include <cstdint>
#include <cstdlib>

#include "Id3Tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const media::MetadataItems items = media::parseId3Tags({data, size}, 1.5);
    for (const auto& item : items) {
        if (item.key.size() != 4 || item.time != 1.5) std::abort();
        (void)item.value.description();
    }
    return 0;
}
