// The images of one page: fetched once each through the page's loader, decoded on the picture
// workers within a bound of decoded pixels, and kept for as long as the page is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <foundation/Url.h>

#include "draw/ImageDecoders.h"
#include "web/FetchScheduler.h"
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
// one picture may hold decoded, and its next fetches start once the workers have caught up. The
// fetches themselves take their turns with every page's (FetchScheduler.h).
inline constexpr uint64_t kMostBytesWaiting = 4 * kMostPixelsPerImage;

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
    WebImages(std::shared_ptr<WebLoader> loader, std::function<void()> arrived, ShownPixels shownPixels = nullptr);
    WebImages(const WebImages&) = delete;
    WebImages& operator=(const WebImages&) = delete;

    // Asks for the image unless it is known already; one `inSight` comes before those that are
    // not (FetchScheduler.h).
    void request(const foundation::Url& url, bool inSight);
    // Whether the image at `url` is in sight now, for a fetch that has not started yet.
    void setInSight(const foundation::Url& url, bool inSight);
    // The decoded image, or nullptr while it is missing.
    const Image* find(const foundation::Url& url) const;
    // True once the image failed to come or to decode, or was left out.
    bool isBroken(const foundation::Url& url) const;
    // True while an image is still being fetched or decoded.
    bool isLoading() const;

private:
    struct Entry {
        ImagePtr image;
        bool ended = false;
    };
    // `error` says why there is no response.
    void arrive(const foundation::Url& url, WebResponse* response, const std::string& error);
    // `waited`: the bytes of its body that waited for the workers.
    void decoded(const std::string& key, ImagePtr image, uint64_t reserved, uint64_t waited = 0);

    std::function<void()> arrived_;
    ShownPixels shownPixels_;
    std::map<std::string, Entry> entries_;
    uint64_t bytesWaiting_ = 0;   // of bodies handed to the workers, not decoded yet
    uint64_t heldPixels_ = 0;   // decoded, or set aside for decodes under way
    // Completions check it: one that outlives the page does nothing, and a picture not decoded
    // yet when the page goes is not decoded at all.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: its fetches are cancelled first when the page goes.
    PageFetches fetches_;
};

}  // namespace ui::web
