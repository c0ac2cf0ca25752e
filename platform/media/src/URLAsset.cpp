/*
 * Loads an asset's stream start on a background thread and reports it through completions. The
 * load's state lives in a shared LoadState, so the thread can run on after the asset is gone.
 * Status moves from Unknown to Loading, then to Loaded, Failed or Cancelled. An Unknown or
 * Cancelled asset starts a new load when asked, while a Loaded or Failed one answers at once.
 */
#include "media/URLAsset.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "StreamOpening.h"

namespace media {
namespace {

bool isKnownKey(const std::string& key) { return key == kAssetKeyTracks || key == kAssetKeyPlayable; }

}  // namespace

// Shared between the asset and its loading thread, so the thread never needs the asset itself.
struct URLAsset::LoadState {
    // Guards status, error, stream and completions; `stop` is atomic, so cancelling needs no lock.
    mutable std::mutex mutex;
    KeyValueStatus status = KeyValueStatus::Unknown;
    std::optional<MediaError> error;
    std::shared_ptr<const StreamStart> stream;
    std::vector<std::function<void()>> completions;   // of the load in progress
    std::atomic<bool> stop{false};
    std::thread thread;
};

std::shared_ptr<URLAsset> URLAsset::withURL(const foundation::Url& url) {
    return std::shared_ptr<URLAsset>(new URLAsset(url));
}

URLAsset::URLAsset(foundation::Url url) : url_(std::move(url)), load_(std::make_shared<LoadState>()) {}

URLAsset::~URLAsset() {
    load_->stop = true;
    if (!load_->thread.joinable()) return;
    // The last owner may let go inside the completion, on the loading thread itself.
    if (load_->thread.get_id() == std::this_thread::get_id()) load_->thread.detach();
    else load_->thread.join();
}

void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion) {
    // Both keys come from the same look at the stream; an unknown key fails when asked about.
    {
        std::unique_lock lock(load_->mutex);
        // A joined completion runs later on the loading thread, with the others.
        if (load_->status == KeyValueStatus::Loading) {   // joins the load in progress
            if (completion) load_->completions.push_back(std::move(completion));
            return;
        }
        if (load_->status == KeyValueStatus::Loaded || load_->status == KeyValueStatus::Failed) {
            // Unlocked before calling, so the completion may query the asset without deadlocking
            // on the mutex.
            lock.unlock();
            if (completion) completion();
            return;
        }
        // Set under the lock before the thread starts, so a second caller joins this load.
        load_->status = KeyValueStatus::Loading;
        load_->error.reset();
        if (completion) load_->completions.push_back(std::move(completion));
    }
    // Joined outside the lock, because the old thread may still be running its completions.
    if (load_->thread.joinable()) load_->thread.join();   // a cancelled load's thread, done by now
    load_->stop = false;
    // The lambda holds the shared state and a copy of the address, never `this`.
    load_->thread = std::thread([state = load_, url = url_.text()] {
        StreamStartResult opened = openStream(url, state->stop);
        std::vector<std::function<void()>> completions;
        {
            std::lock_guard guard(state->mutex);
            // Checked after the open returns, so a cancel that arrives late still discards a
            // successful result.
            if (state->stop) {
                state->status = KeyValueStatus::Cancelled;
            } else if (opened.error) {
                state->status = KeyValueStatus::Failed;
                state->error = opened.error;
            } else {
                state->status = KeyValueStatus::Loaded;
                state->stream = std::move(opened.start);
            }
            // Taken out under the lock and run after it, on this thread.
            completions.swap(state->completions);
        }
        for (auto& done : completions) done();
    });
}

KeyValueStatus URLAsset::statusOfValueForKey(const std::string& key, std::optional<MediaError>* error) const {
    std::lock_guard lock(load_->mutex);
    if (!isKnownKey(key)) {
        if (error) *error = MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Open", "The key \"" + key + "\" is not known.");
        // Reads Unknown before any load has started, and Failed after one has.
        return load_->status == KeyValueStatus::Unknown ? KeyValueStatus::Unknown : KeyValueStatus::Failed;
    }
    if (error) *error = load_->error;
    return load_->status;
}

// Only raises the flag; the status becomes Cancelled when the loading thread finishes.
void URLAsset::cancelLoading() { load_->stop = true; }

bool URLAsset::isPlayable() const {
    for (const AssetTrack& track : tracks())
        if (track.mediaType != MediaType::Metadata && track.decodable) return true;
    return false;
}

std::vector<AssetTrack> URLAsset::tracks() const {
    std::lock_guard lock(load_->mutex);
    return load_->stream ? load_->stream->first.tracks : std::vector<AssetTrack>();
}

std::shared_ptr<const StreamStart> URLAsset::streamStart() const {
    std::lock_guard lock(load_->mutex);
    return load_->stream;
}

}  // namespace media
