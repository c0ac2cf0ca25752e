// The images of one page: fetched once each through the page's loader, decoded on the picture
// workers within a bound of decoded pixels, and kept for as long as the page is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <foundation/RunLoop.h>
#include <foundation/Url.h>

#include "draw/ImageDecoders.h"
#include "ui/Image.h"
#include "ui/WebLoader.h"

namespace ui::web {

// What a page's pictures may hold decoded: one picture at most kMostPixelsPerImage, the page
// at most kMostPixelsPerPage (128 MB). A picture the page shows smaller than it is comes about
// as small as it is shown (no smaller), and is charged that. A larger picture is decoded smaller
// (shown at its size, less sharp); one past what the page has left is left out. Both are logged.
inline constexpr uint64_t kMostPixelsPerImage = 8 * 1024 * 1024;
inline constexpr uint64_t kMostPixelsPerPage = 32 * 1024 * 1024;
// Bodies of pictures that wait for the picture workers wait whole: a page lets no more wait than
// one picture may hold decoded, and its next fetches start once the workers have caught up.
// No more than kMostFetchesAtOnce fetches run at once, since each may bring a large body. A fetch
// that has not answered within kSlowFetchSeconds (on the run loop's clock) gives its place to the
// next, so pictures that never answer, or trickle in, hold back none of the page's later ones;
// one that has not answered within kMostFetchSeconds is given up (its picture stays absent), as
// the request's own time-out, counted from the last byte, never ends one that trickles. Places
// free no oftener than that, so a page has at most
// kMostFetchesAtOnce * (kMostFetchSeconds / kSlowFetchSeconds + 1) fetches on the way.
inline constexpr uint64_t kMostBytesWaiting = 4 * kMostPixelsPerImage;
inline constexpr size_t kMostFetchesAtOnce = 4;
inline constexpr double kSlowFetchSeconds = 2;
inline constexpr double kMostFetchSeconds = 60;

// Main thread only. Only http and https addresses are fetched; an image that fails to arrive
// or to decode, or is left out, stays absent (the page keeps its room for it when its size was
// given).
class WebImages {
public:
    // The size in pixels at which the page shows the picture at `url`, whose own size is
    // `natural`; none when it shows it at that size (or does not know yet).
    using ShownPixels = std::function<std::optional<image_decoders::PixelSize>(const foundation::Url& url,
                                                                               image_decoders::PixelSize natural)>;

    // `arrived` runs after each image that came (decoded or not: a broken one shows its text).
    WebImages(std::shared_ptr<WebLoader> loader, std::function<void()> arrived, ShownPixels shownPixels = nullptr)
        : loader_(std::move(loader)), arrived_(std::move(arrived)), shownPixels_(std::move(shownPixels)) {}
    ~WebImages();
    WebImages(const WebImages&) = delete;
    WebImages& operator=(const WebImages&) = delete;

    // Starts fetching the image unless it is known already, or queues the fetch behind those
    // under way (see kMostFetchesAtOnce and kMostBytesWaiting).
    void request(const foundation::Url& url);
    // The decoded image, or nullptr while it is missing.
    const Image* find(const foundation::Url& url) const;
    // True once the image failed to come or to decode, or was left out.
    bool isBroken(const foundation::Url& url) const;
    // True while an image is still being fetched or decoded.
    bool isLoading() const;

private:
    struct Entry {
        std::shared_ptr<WebFetch> fetch;
        foundation::Timer fetchTimer;   // while fetching: marks the fetch slow, then gives it up
        bool slow = false;              // fetching for longer than kSlowFetchSeconds
        ImagePtr image;
        bool ended = false;
    };
    void startFetches();
    // A fetch that has not answered in time gives its place to the next.
    void fetchTurnedSlow(const std::string& key);
    void giveUpFetch(const std::string& key);
    // The fetch of the entry is over: it answered, or was given up.
    void endFetch(Entry& entry);
    void arrive(const foundation::Url& url, WebResponse* response);
    // `waited`: the bytes of its body that waited for the workers.
    void decoded(const std::string& key, ImagePtr image, uint64_t reserved, uint64_t waited = 0);

    std::shared_ptr<WebLoader> loader_;
    std::function<void()> arrived_;
    ShownPixels shownPixels_;
    std::map<std::string, Entry> entries_;
    std::deque<foundation::Url> queued_;   // requested, not fetched yet
    size_t fetching_ = 0;
    size_t slowFetches_ = 0;   // of those fetching, the ones past kSlowFetchSeconds
    uint64_t bytesWaiting_ = 0;   // of bodies handed to the workers, not decoded yet
    uint64_t heldPixels_ = 0;   // decoded, or set aside for decodes under way
    // Completions check it: one that outlives the page does nothing, and a picture not decoded
    // yet when the page goes is not decoded at all.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
