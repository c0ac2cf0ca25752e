// The first look at an HLS stream, as an asset loads it: the media playlist (through a master
// playlist when given one) and the segment playback starts with, read to learn the tracks.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "HlsPlaylist.h"
#include "SegmentDemuxer.h"
#include "media/MediaError.h"

namespace media {

inline constexpr size_t kMaxPlaylistBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxSegmentBytes = 64 * 1024 * 1024;

struct StreamStart {
    std::string playlistUrl;   // the media playlist's own address
    Playlist playlist;
    size_t firstSegment = 0;   // the first one of a finished list, else three from the live end
    DemuxedSegment first;
};

struct PlaylistResult {
    std::optional<Playlist> playlist;
    std::optional<MediaError> error;
};

struct StreamStartResult {
    std::shared_ptr<const StreamStart> start;
    std::optional<MediaError> error;
};

// A playlist fetched and read; a damaged one is an error.
PlaylistResult fetchPlaylist(const std::string& url, const std::atomic<bool>& stop);

// The address of a playlist entry: absolute, or relative to the playlist.
std::optional<std::string> entryAddress(const std::string& playlistUrl, const std::string& uri);

// Blocks; give up through `stop`.
StreamStartResult openStream(const std::string& url, const std::atomic<bool>& stop);

}  // namespace media
