#include "web/WebImages.h"

#include <foundation/Log.h>

#include <algorithm>
#include <span>

#include "draw/ImageDecoders.h"
#include "ui/PictureDecoding.h"

namespace ui::web {
namespace {

std::span<const uint8_t> bytesOf(const std::string& body) {
    return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
}

uint64_t pixelsOf(const Image& image) { return uint64_t(image.pixelWidth()) * uint64_t(image.pixelHeight()); }

static_assert(kMostPictureBytes == 2 * image_decoders::kMaxImagePixels,
              "a loader keeps two bytes for each pixel of the largest picture the decoders show");

}  // namespace

WebImages::WebImages(std::shared_ptr<WebLoader> loader, std::function<void()> arrived, ShownPixels shownPixels)
    : arrived_(std::move(arrived)),
      shownPixels_(std::move(shownPixels)),
      fetches_(std::move(loader), [this] { return bytesWaiting_ < kMostBytesWaiting; }) {}

void WebImages::request(const foundation::Url& url, bool inSight) {
    if (!fetches_.hasLoader() || (url.scheme() != "http" && url.scheme() != "https")) return;
    if (!entries_.try_emplace(url.text()).second) return;
    std::weak_ptr<bool> alive = alive_;
    fetches_.fetch(url, inSight, [this, alive, url](WebResponse* response, const std::string& error) {
        if (alive.lock()) arrive(url, response, error);
    });
}

void WebImages::setInSight(const foundation::Url& url, bool inSight) { fetches_.setInSight(url.text(), inSight); }

void WebImages::arrive(const foundation::Url& url, WebResponse* response, const std::string& error) {
    const std::string key = url.text();
    const bool fetched = response && response->statusCode >= 200 && response->statusCode <= 299;
    const auto size = fetched ? image_decoders::pixelSizeOf(bytesOf(response->body)) : std::nullopt;
    if (!size) {
        foundation::log::info("web view: image ", key, " is broken: ",
                              !response ? error
                              : fetched ? std::string("its bytes are no picture")
                                        : "the server answered HTTP " + std::to_string(response->statusCode));
        return decoded(key, nullptr, 0);
    }
    // Pixels are charged as decoded: at the size shown, when the picture is shown smaller.
    image_decoders::DecodeBounds bounds{kMostPixelsPerImage, shownPixels_ ? shownPixels_(url, *size) : std::nullopt};
    const auto wanted = image_decoders::decodedSizeOf(bytesOf(response->body), bounds);
    if (!wanted) return decoded(key, nullptr, 0);
    const uint64_t wantedPixels = uint64_t(wanted->width) * wanted->height;
    bounds.mostPixels = std::min(kMostPixelsPerImage, kMostPixelsPerPage - heldPixels_);
    if (bounds.mostPixels < std::min<uint64_t>(wantedPixels, 64 * 64)) {
        foundation::log::info("web view: image ", key, " (", size->width, "x", size->height,
                              " pixels) left out: the page holds its most decoded pixels already");
        return decoded(key, nullptr, 0);
    }
    if (wantedPixels > bounds.mostPixels)
        foundation::log::info("web view: image ", key, " (", size->width, "x", size->height,
                              " pixels) decoded smaller, within ", bounds.mostPixels, " pixels");
    const auto within = image_decoders::decodedSizeOf(bytesOf(response->body), bounds);
    if (!within) return decoded(key, nullptr, 0);
    const uint64_t reserved = uint64_t(within->width) * within->height;
    heldPixels_ += reserved;
    std::optional<Size> shown;
    if (bounds.shown) shown = Size{double(bounds.shown->width), double(bounds.shown->height)};
    const uint64_t most = bounds.mostPixels;

    // Every picture, however small its header says it is, is decoded on a worker: a small
    // picture may still take long. The body moves there and waits its turn; its bytes go once it
    // is decoded.
    const uint64_t waiting = response->body.size();
    bytesWaiting_ += waiting;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t memory = memoryToDecode(bytesOf(response->body), most, shown);
    decodeOnPictureWorker(
        alive, memory, [most, shown, body = std::move(response->body)] { return Image::fromBytes(bytesOf(body), 1, most, shown); },
        [this, alive, key, reserved, waiting](ImagePtr image) {
            if (alive.lock()) decoded(key, std::move(image), reserved, waiting);
        });
}

void WebImages::decoded(const std::string& key, ImagePtr image, uint64_t reserved, uint64_t waited) {
    Entry& entry = entries_[key];
    heldPixels_ -= reserved - (image ? std::min(reserved, pixelsOf(*image)) : 0);
    bytesWaiting_ -= waited;
    entry.image = std::move(image);
    entry.ended = true;
    if (waited) fetches_.resume();
    // Last: the page may go with what it is told.
    if (arrived_) arrived_();
}

bool WebImages::isBroken(const foundation::Url& url) const {
    auto it = entries_.find(url.text());
    return it != entries_.end() && it->second.ended && !it->second.image;
}

bool WebImages::isLoading() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.ended; });
}

const Image* WebImages::find(const foundation::Url& url) const {
    auto it = entries_.find(url.text());
    return it == entries_.end() ? nullptr : it->second.image.get();
}

}  // namespace ui::web
