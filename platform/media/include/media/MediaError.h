// Why an asset or an item cannot be played, as the user is told it: a short description (an
// alert's title) and the reason (its message).
#pragma once

#include <string>

namespace media {

inline constexpr const char* kMediaErrorDomain = "MediaErrorDomain";

enum class MediaErrorCode {
    ContentUnavailable = 1,   // a playlist or segment answered with an HTTP error
    NetworkFailure = 2,       // no connection, a time-out, a connection cut short
    DamagedContent = 3,       // a playlist or segment that does not parse
    UnsupportedContent = 4,   // nothing decodable, or encrypted segments
    Cancelled = 5,            // the load was given up
};

struct MediaError {
    std::string domain = kMediaErrorDomain;
    int code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;

    static MediaError make(MediaErrorCode code, std::string description, std::string reason) {
        return {kMediaErrorDomain, static_cast<int>(code), std::move(description), std::move(reason)};
    }
};

}  // namespace media
