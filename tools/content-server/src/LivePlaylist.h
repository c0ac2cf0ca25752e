// The live channel: a media playlist without an end tag that lists more of the channel's
// segments as the server's clock runs, the way a live encoder's playlist grows.
#pragma once

#include "ReplyWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace content_server {

class LivePlaylist {
public:
    // Segments listed when the channel starts; one more for each further target duration.
    static constexpr size_t kFirstListed = 3;

    // Reads the channel's full list (ffmpeg's playlist of every segment); empty when it is
    // missing or lists no segment.
    static std::optional<LivePlaylist> load(const std::filesystem::path& fullList, int64_t startedAt);

    // The playlist at `now` (seconds on the server's clock): the first kFirstListed segments and
    // one more per target duration since the start, up to every segment there is.
    std::string textAt(int64_t now) const;
    Reply replyAt(int64_t now) const { return {200, "application/vnd.apple.mpegurl", textAt(now)}; }

private:
    struct Entry {
        std::string info;   // the "#EXTINF:..." line
        std::string uri;
    };
    int targetDuration_ = 1;
    int64_t startedAt_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace content_server
