// HLS playlist reader on arbitrary bytes: never crashes, and what it accepts keeps its limits.
// An input that holds a second "#EXTM3U" line is also read as a live list and the same list
// reloaded: a reload can tell a stream that started again one way only (the two lists never
// each started again after the other), and a list read again unchanged brings nothing new.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "HlsPlaylist.h"

namespace {

media::ListedSegments listedBy(const media::Playlist& playlist) {
    media::ListedSegments listed;
    listed.add(playlist);
    return listed;
}

std::optional<media::Playlist> checkedPlaylist(std::string_view text) {
    std::string error;
    auto playlist = media::parsePlaylist(text, error);
    if (!playlist) {
        if (error.empty()) std::abort();
        return std::nullopt;
    }
    if (playlist->segments.size() + playlist->variants.size() > media::kMaxPlaylistEntries) std::abort();
    if (!playlist->segments.empty() && !playlist->variants.empty()) std::abort();
    for (const auto& segment : playlist->segments)
        if (!(segment.duration >= 0 && segment.duration <= 86400) || segment.uri.size() > media::kMaxPlaylistUriLength)
            std::abort();
    if (media::reloadKindOf(*playlist, *playlist, listedBy(*playlist)) != media::ReloadKind::NothingNew) std::abort();
    return playlist;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)checkedPlaylist(text);

    const size_t second = text.find("\n#EXTM3U");
    if (second == std::string_view::npos) return 0;
    const auto before = checkedPlaylist(text.substr(0, second + 1));
    const auto reloaded = checkedPlaylist(text.substr(second + 1));
    if (before && reloaded &&
        media::reloadKindOf(*before, *reloaded, listedBy(*before)) == media::ReloadKind::StartedAgain &&
        media::reloadKindOf(*reloaded, *before, listedBy(*reloaded)) == media::ReloadKind::StartedAgain)
        std::abort();
    return 0;
}
