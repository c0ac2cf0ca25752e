// A stream address and what loading it finds: whether it can be played and its tracks.
#pragma once

#include <foundation/Url.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/AssetTrack.h"
#include "media/MediaError.h"

namespace media {

struct StreamStart;

// Numbered as the platform numbers them.
enum class KeyValueStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

inline constexpr const char* kAssetKeyTracks = "tracks";
inline constexpr const char* kAssetKeyPlayable = "playable";

// Owned through std::shared_ptr. Made and loaded from the main thread; the load runs on a thread
// of its own and the status questions may come from any thread. Loading reads the playlist (a
// master playlist's first variant) and the segment playback starts with.
class URLAsset {
public:
    static std::shared_ptr<URLAsset> withURL(const foundation::Url& url);
    // Gives up a load still running and waits for its thread (at most a moment: fetches are
    // interrupted).
    ~URLAsset();
    URLAsset(const URLAsset&) = delete;
    URLAsset& operator=(const URLAsset&) = delete;

    const foundation::Url& url() const { return url_; }

    // Loads the keys ("tracks" and "playable"; any other key fails) and then calls `completion`
    // once, on the loading thread, or at once on this thread when they were loaded before.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    // With the error of a failed load when asked for.
    KeyValueStatus statusOfValueForKey(const std::string& key, std::optional<MediaError>* error = nullptr) const;
    void cancelLoading();

    // False until loaded, and for a stream without a track that can be decoded.
    bool isPlayable() const;
    std::vector<AssetTrack> tracks() const;

    // The loaded stream, for the player item; null before the load ended or after it failed.
    std::shared_ptr<const StreamStart> streamStart() const;

private:
    struct LoadState;
    explicit URLAsset(foundation::Url url);

    foundation::Url url_;
    std::shared_ptr<LoadState> load_;
};

}  // namespace media
