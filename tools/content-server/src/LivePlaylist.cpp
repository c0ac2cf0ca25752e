/*
 * Loads a finished HLS media playlist once, keeping its target duration and each "#EXTINF" line
 * with the URI after it. At request time it renders a prefix of those segments that grows with the
 * server's clock.
 */
#include "LivePlaylist.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace content_server {

std::optional<LivePlaylist> LivePlaylist::load(const std::filesystem::path& fullList, int64_t startedAt) {
    std::ifstream in(fullList);
    if (!in) return std::nullopt;
    LivePlaylist playlist;
    playlist.startedAt_ = startedAt;
    std::string line;
    std::string info;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("#EXT-X-TARGETDURATION:")) {
            // 22 skips the tag itself. Unreadable text gives 0 from atoi, which is raised to 1, so
            // textAt never divides by zero.
            playlist.targetDuration_ = std::max(1, std::atoi(line.c_str() + 22));
        } else if (line.starts_with("#EXTINF:")) {
            info = line;
        } else if (!line.empty() && line.front() != '#' && !info.empty()) {
            playlist.entries_.push_back({info, line});
            info.clear();
        }
    }
    if (playlist.entries_.empty()) return std::nullopt;
    return playlist;
}

std::string LivePlaylist::textAt(int64_t now) const {
    // With a target duration of 6, a start at 100 and now at 115, grown is 2 and 5 segments are
    // listed. A time before the start counts as 0.
    const int64_t grown = std::max<int64_t>(0, now - startedAt_) / targetDuration_;
    const size_t listed = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(entries_.size()),
                                                                static_cast<int64_t>(kFirstListed) + grown));
    // No "#EXT-X-ENDLIST" is written, so players keep reloading the list.
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(targetDuration_) +
                       "\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (size_t i = 0; i < listed; ++i) text += entries_[i].info + "\n" + entries_[i].uri + "\n";
    return text;
}

}  // namespace content_server
