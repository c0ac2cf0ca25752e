#include "HlsPlaylist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace media {
namespace {

constexpr double kLongestSegment = 86'400;
// How far one segment's duration may differ between two readings that write it with more or
// fewer digits.
constexpr double kSameDuration = 0.001;

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// The whole text must be the number: "2garbage" is no duration.
std::optional<double> parseDuration(std::string_view text) {
    text = trimmed(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
        value > kLongestSegment)
        return std::nullopt;
    return value;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The tags that number what follows them: the segments, and the discontinuities before them.
struct SequenceTag {
    std::string_view prefix;
    int64_t Playlist::*field;
    const char* error;
};
constexpr SequenceTag kSequenceTags[] = {
    {"#EXT-X-MEDIA-SEQUENCE:", &Playlist::mediaSequence, "the media sequence is not a number before the first segment"},
    {"#EXT-X-DISCONTINUITY-SEQUENCE:", &Playlist::discontinuitySequence,
     "the discontinuity sequence is not a number before the first segment"},
};

const SequenceTag* sequenceTagOf(std::string_view line) {
    for (const SequenceTag& tag : kSequenceTags)
        if (line.starts_with(tag.prefix)) return &tag;
    return nullptr;
}

// A sequence tag's number, which counts from the first segment and so stands before it; kept
// far from overflow when segments are counted on from it.
std::optional<int64_t> sequenceBeforeSegments(std::string_view text, const Playlist& playlist) {
    const auto value = parseInteger(text);
    if (!value || *value > (int64_t{1} << 62) || !playlist.segments.empty()) return std::nullopt;
    return value;
}

// The value of NAME=VALUE in an attribute list (quotes removed); empty when absent.
std::string_view attribute(std::string_view list, std::string_view name) {
    size_t at = 0;
    while (at < list.size()) {
        const size_t equals = list.find('=', at);
        if (equals == std::string_view::npos) break;
        const std::string_view key = trimmed(list.substr(at, equals - at));
        size_t valueStart = equals + 1;
        size_t valueEnd;
        if (valueStart < list.size() && list[valueStart] == '"') {
            ++valueStart;
            valueEnd = list.find('"', valueStart);
            if (valueEnd == std::string_view::npos) valueEnd = list.size();
            at = list.find(',', valueEnd);
        } else {
            valueEnd = list.find(',', valueStart);
            if (valueEnd == std::string_view::npos) valueEnd = list.size();
            at = valueEnd;
        }
        if (key == name) return list.substr(valueStart, valueEnd - valueStart);
        if (at == std::string_view::npos) break;
        ++at;
    }
    return {};
}

std::string lineError(size_t number, const char* what) { return "playlist line " + std::to_string(number) + ": " + what; }

}  // namespace

double Playlist::totalDuration() const {
    double total = 0;
    for (const PlaylistSegment& s : segments) total += s.duration;
    return total;
}

// A segment's address changes its query from reading to reading where a content network signs
// it (a token, an expiry): its path, number and duration stay the segment's own.
ListedSegments::Listed ListedSegments::listedAs(const PlaylistSegment& segment) {
    const std::string_view uri = segment.uri;
    return {std::hash<std::string_view>()(uri.substr(0, uri.find_first_of("?#"))), segment.duration};
}

void ListedSegments::add(const Playlist& list) {
    for (const PlaylistSegment& segment : list.segments) segments_[segment.sequence] = listedAs(segment);
    while (segments_.size() > kMostListedSegmentsKept) segments_.erase(segments_.begin());
}

bool ListedSegments::holdsAll(const Playlist& list) const {
    return std::all_of(list.segments.begin(), list.segments.end(), [&](const PlaylistSegment& segment) {
        const auto before = segments_.find(segment.sequence);
        const Listed now = listedAs(segment);
        return before != segments_.end() && before->second.path == now.path &&
               std::abs(before->second.duration - now.duration) <= kSameDuration;
    });
}

ReloadKind reloadKindOf(const Playlist& before, const Playlist& reloaded, const ListedSegments& listed) {
    if (reloaded.segments.empty()) return ReloadKind::NothingNew;
    if (reloaded.mediaSequence > before.mediaSequence) return ReloadKind::MovedOn;
    const bool numberedBack = reloaded.mediaSequence < before.mediaSequence ||
                              reloaded.segments.size() < before.segments.size();
    if (!numberedBack) {
        const bool changed = reloaded.segments.size() > before.segments.size() || reloaded.endList != before.endList;
        return changed ? ReloadKind::MovedOn : ReloadKind::NothingNew;
    }
    // A cache may hand out an older reading of the list now and then: segments already shown
    // must not play again. A list that says it started again, or lists segments that were never
    // listed under those numbers, is a new stream.
    const double back = static_cast<double>(before.mediaSequence - reloaded.mediaSequence) * before.targetDuration;
    if (reloaded.discontinuitySequence > before.discontinuitySequence || back > kStaleCopyReachSeconds ||
        !listed.holdsAll(reloaded))
        return ReloadKind::StartedAgain;
    return ReloadKind::OlderCopy;
}

std::optional<Playlist> parsePlaylist(std::string_view text, std::string& error) {
    // Playlists are UTF-8 without a byte order mark, and a client is to refuse one that has it.
    if (text.starts_with("\xEF\xBB\xBF")) {
        error = "not a playlist: a byte order mark stands before #EXTM3U";
        return std::nullopt;
    }
    Playlist playlist;
    double pendingDuration = -1;   // of the #EXTINF waiting for its address; -1: none
    bool pendingVariant = false;
    int64_t pendingBandwidth = 0;
    bool pendingDiscontinuity = false;
    bool keyed = false;   // a key applies to the segments that follow it, up to the next one
    size_t number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (number == 1) {
            if (line != "#EXTM3U") {
                error = "not a playlist: the first line is not #EXTM3U";
                return std::nullopt;
            }
            continue;
        }
        if (line.empty()) continue;
        if (line.front() != '#') {
            if (line.size() > kMaxPlaylistUriLength) {
                error = lineError(number, "the address is too long");
                return std::nullopt;
            }
            if (playlist.segments.size() + playlist.variants.size() >= kMaxPlaylistEntries) {
                error = lineError(number, "too many entries");
                return std::nullopt;
            }
            if (pendingVariant) {
                playlist.variants.push_back({std::string(line), pendingBandwidth});
                pendingVariant = false;
            } else if (pendingDuration >= 0) {
                const int64_t sequence = playlist.mediaSequence + static_cast<int64_t>(playlist.segments.size());
                playlist.segments.push_back({std::string(line), pendingDuration, sequence, pendingDiscontinuity, keyed});
                pendingDuration = -1;
                pendingDiscontinuity = false;
            } else {
                error = lineError(number, "an address without #EXTINF or #EXT-X-STREAM-INF");
                return std::nullopt;
            }
            continue;
        }
        if (line.starts_with("#EXTINF:")) {
            const std::string_view value = line.substr(8);
            const std::optional<double> duration = parseDuration(value.substr(0, value.find(',')));
            if (!duration) {
                error = lineError(number, "the duration is not a number of seconds from 0 to a day");
                return std::nullopt;
            }
            pendingDuration = *duration;
        } else if (line.starts_with("#EXT-X-STREAM-INF:")) {
            pendingVariant = true;
            pendingBandwidth = parseInteger(attribute(line.substr(18), "BANDWIDTH")).value_or(0);
        } else if (line.starts_with("#EXT-X-TARGETDURATION:")) {
            const auto value = parseDuration(line.substr(22));
            if (!value) {
                error = lineError(number, "the target duration is not a number of seconds from 0 to a day");
                return std::nullopt;
            }
            playlist.targetDuration = *value;
        } else if (const SequenceTag* tag = sequenceTagOf(line)) {
            const auto value = sequenceBeforeSegments(line.substr(tag->prefix.size()), playlist);
            if (!value) {
                error = lineError(number, tag->error);
                return std::nullopt;
            }
            playlist.*(tag->field) = *value;
        } else if (line == "#EXT-X-ENDLIST") {
            playlist.endList = true;
        } else if (line.starts_with("#EXT-X-PLAYLIST-TYPE:")) {
            if (line.substr(21) == "VOD") playlist.endList = true;
        } else if (line == "#EXT-X-DISCONTINUITY") {
            pendingDiscontinuity = true;
        } else if (line.starts_with("#EXT-X-KEY:")) {
            keyed = attribute(line.substr(11), "METHOD") != "NONE";
            playlist.encrypted = playlist.encrypted || keyed;
        }
    }
    if (!playlist.variants.empty() && !playlist.segments.empty()) {
        error = "the playlist mixes variants and segments";
        return std::nullopt;
    }
    playlist.isMaster = !playlist.variants.empty();
    return playlist;
}

}  // namespace media
