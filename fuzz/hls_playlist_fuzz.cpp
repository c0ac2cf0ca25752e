// HLS playlist reader on arbitrary bytes: never crashes, and what it accepts keeps its limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "HlsPlaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto playlist = media::parsePlaylist(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!playlist) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (playlist->segments.size() + playlist->variants.size() > media::kMaxPlaylistEntries) std::abort();
    if (!playlist->segments.empty() && !playlist->variants.empty()) std::abort();
    for (const auto& segment : playlist->segments)
        if (!(segment.duration >= 0 && segment.duration <= 86400) || segment.uri.size() > media::kMaxPlaylistUriLength)
            std::abort();
    return 0;
}
