// Reads HLS playlists (RFC 8216): a master playlist's variants, or a media playlist's segments
// with their durations, sequence numbers and whether the list has ended; and what a live list
// read again tells of its stream.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct PlaylistSegment {
    std::string uri;           // as written: relative to the playlist or absolute
    double duration = 0;       // seconds (#EXTINF)
    int64_t sequence = 0;      // media sequence number
    bool discontinuity = false;
    bool encrypted = false;    // under a key with a method other than NONE
};

struct PlaylistVariant {
    std::string uri;
    int64_t bandwidth = 0;
};

struct Playlist {
    bool isMaster = false;
    std::vector<PlaylistVariant> variants;   // master playlists only

    double targetDuration = 0;
    int64_t mediaSequence = 0;
    // How many discontinuities came before the first segment listed (#EXT-X-DISCONTINUITY-SEQUENCE).
    int64_t discontinuitySequence = 0;
    std::vector<PlaylistSegment> segments;
    bool endList = false;       // #EXT-X-ENDLIST, or a VOD playlist type
    bool encrypted = false;     // some segment is encrypted
    // A media playlist that may still grow: no end tag.
    bool isLive() const { return !isMaster && !endList; }
    double totalDuration() const;
};

// Limits that keep a hostile playlist small in memory.
inline constexpr size_t kMaxPlaylistEntries = 100'000;
inline constexpr size_t kMaxPlaylistUriLength = 4096;

// A live list numbered back by no more than this much of its target durations may be a stale
// copy (a cache's older reading) unless it says otherwise: a stream that starts again after
// running longer than this is numbered back further.
inline constexpr double kStaleCopyReachSeconds = 60;

// The segments the readings of a live list listed lately, each by its number: an older copy of
// the list lists nothing else. Holds the latest kMostListedSegmentsKept numbers.
class ListedSegments {
public:
    static constexpr size_t kMostListedSegmentsKept = 4096;

    void add(const Playlist& list);
    void clear() { segments_.clear(); }
    // Whether every segment of the list was listed before under the same number: at the same
    // address, its query aside (a content network signs addresses anew at each reading), and with
    // the same duration.
    bool holdsAll(const Playlist& list) const;

private:
    struct Listed {
        size_t path = 0;   // a hash of the address without its query or fragment
        double duration = 0;
    };
    static Listed listedAs(const PlaylistSegment& segment);
    std::map<int64_t, Listed> segments_;
};

// What a live list read again tells of its stream.
enum class ReloadKind {
    // The same stream, moved on: grown at its end, moved on at its start, or now ended.
    MovedOn,
    // Nothing new: the list as before, or a reading without segments.
    NothingNew,
    // An older copy: numbered back (a media sequence below that of `before`, or from the same
    // one fewer segments) without saying the stream started again, and listing only segments
    // listed before under the same numbers (see ListedSegments::holdsAll).
    OlderCopy,
    // A stream that started again, numbered anew: its numbers went back, and either it says so
    // (it counts more discontinuities than before, or its media sequence lies back further than
    // a stale copy could, kStaleCopyReachSeconds) or it lists segments not listed before under
    // those numbers.
    StartedAgain,
};
// `listed`: what the readings of the stream so far listed, `before` among them.
ReloadKind reloadKindOf(const Playlist& before, const Playlist& reloaded, const ListedSegments& listed);

// The playlist, or nothing with `error` saying which line is wrong: a missing "#EXTM3U" (or a
// byte order mark before it), a duration that is not a finite number from 0 to a day (and
// nothing else), a segment without its #EXTINF, variants
// mixed with segments, too many entries or an over-long address.
std::optional<Playlist> parsePlaylist(std::string_view text, std::string& error);

}  // namespace media
