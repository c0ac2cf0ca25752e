/*
 * Opens an HLS stream in blocking steps: fetch the playlist, follow a master playlist's first
 * variant, refuse encrypted or empty lists, then fetch and demux the starting segment with its
 * stream details. Every failure returns a null start with a MediaError, and `stop` is passed to
 * each fetch so the caller can give up.
 */
#include "StreamOpening.h"

#include <foundation/Url.h>

#include <algorithm>

#include "Fetch.h"

namespace media {
namespace {

// A live stream starts this many segments before the end of its playlist.
constexpr size_t kLiveStartDistance = 3;

MediaError damagedPlaylist() {
    return MediaError::make(MediaErrorCode::DamagedContent, "Cannot Open", "The media playlist is damaged.");
}

MediaError unsupported(const char* why) { return MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Open", why); }

}  // namespace

// None when the entry cannot be resolved against the playlist's address.
std::optional<std::string> entryAddress(const std::string& playlistUrl, const std::string& uri) {
    const auto resolved = foundation::Url::resolve(playlistUrl, uri);
    if (!resolved) return std::nullopt;
    return resolved->text();
}

PlaylistResult fetchPlaylist(const std::string& url, const std::atomic<bool>& stop) {
    FetchResult fetched = fetch(url, FetchKind::Playlist, kMaxPlaylistBytes, stop);
    if (fetched.error) return {std::nullopt, fetched.error};
    std::string why;
    auto playlist = parsePlaylist(
        std::string_view(reinterpret_cast<const char*>(fetched.bytes.data()), fetched.bytes.size()), why);
    if (!playlist) return {std::nullopt, damagedPlaylist()};
    return {std::move(playlist), std::nullopt};
}

StreamStartResult openStream(const std::string& url, const std::atomic<bool>& stop) {
    auto start = std::make_shared<StreamStart>();
    start->playlistUrl = url;
    PlaylistResult read = fetchPlaylist(url, stop);
    if (read.error) return {nullptr, read.error};
    if (read.playlist->isMaster) {
        // The first variant: the one the stream's author put first for a client to start with.
        const auto variant = entryAddress(url, read.playlist->variants.front().uri);
        if (!variant) return {nullptr, damagedPlaylist()};
        start->playlistUrl = *variant;
        read = fetchPlaylist(*variant, stop);
        if (read.error) return {nullptr, read.error};
        // A master playlist that points at another master counts as damaged, so at most two
        // playlists are fetched.
        if (read.playlist->isMaster) return {nullptr, damagedPlaylist()};
    }
    start->playlist = std::move(*read.playlist);
    const Playlist& playlist = start->playlist;
    if (playlist.encrypted) return {nullptr, unsupported("Encrypted media segments are not supported.")};
    if (playlist.segments.empty()) return {nullptr, damagedPlaylist()};
    // A live list of 10 segments starts at index 7; one of 2 segments starts at 0, because min
    // keeps the subtraction from going below zero.
    start->firstSegment =
        playlist.isLive() ? playlist.segments.size() - std::min(kLiveStartDistance, playlist.segments.size()) : 0;

    // Resolved against the media playlist's address, which after a master step is the variant's,
    // not the URL given.
    const auto segmentUrl = entryAddress(start->playlistUrl, playlist.segments[start->firstSegment].uri);
    if (!segmentUrl) return {nullptr, damagedPlaylist()};
    FetchResult fetched = fetch(*segmentUrl, FetchKind::Segment, kMaxSegmentBytes, stop);
    if (fetched.error) return {nullptr, fetched.error};
    // True, so that the tracks of `first` get filled.
    DemuxResult demuxed = demuxSegment(fetched.bytes, true);
    if (demuxed.error) return {nullptr, demuxed.error};
    start->first = std::move(*demuxed.segment);
    return {std::move(start), std::nullopt};
}

}  // namespace media
