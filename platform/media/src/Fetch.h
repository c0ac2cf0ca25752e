// Fetches a playlist or segment over HTTP(S) through FFmpeg's I/O layer, on a worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "media/MediaError.h"

namespace media {

// What a fetch is for, so a failure names it.
enum class FetchKind { Playlist, Segment };

struct FetchResult {
    std::vector<uint8_t> bytes;
    std::optional<MediaError> error;   // set on failure; bytes are then empty
};

// A fetch fails once this long passes without it making progress: its end, or kProgressBytes
// more of it. A server that sends a byte now and then holds playback up as one that is silent.
inline constexpr double kStallSeconds = 10;
inline constexpr size_t kProgressBytes = 4096;

// Whether a fetch has stalled: its deadline, `stallSeconds` on the clock from its start and
// from each kProgressBytes more, has passed.
class StallWatch {
public:
    StallWatch(const foundation::Clock& clock, double stallSeconds)
        : clock_(clock), stallSeconds_(stallSeconds), deadline_(clock.now() + stallSeconds) {}
    // `bytes` more came.
    void received(size_t bytes);
    // Looks at the clock: true once the deadline has passed, and from then on.
    bool check();
    // What the last check found.
    bool hasStalled() const { return stalled_; }

private:
    const foundation::Clock& clock_;
    const double stallSeconds_;
    double deadline_;
    size_t sinceProgress_ = 0;
    bool stalled_ = false;
};

// Reads the whole body at `url` (http and https only; certificates are checked). Fails on an
// HTTP error status, a connection error, `stallSeconds` on `clock` without progress, a body
// above `limit` bytes, or when `stop` becomes true (then promptly, with the Cancelled code).
// Blocks: call it off the main thread.
FetchResult fetch(const std::string& url, FetchKind kind, size_t limit, const std::atomic<bool>& stop,
                  double stallSeconds = kStallSeconds, const foundation::Clock& clock = foundation::RealClock::shared());

}  // namespace media
