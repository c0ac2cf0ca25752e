#include "web/WebImages.h"

#include <foundation/Log.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "draw/ImageDecoders.h"
#include "ui/PictureDecoding.h"

namespace ui::web {
namespace {

std::span<const uint8_t> bytesOf(const std::string& body) {
    return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
}

uint64_t pixelsOf(const Image& image) { return uint64_t(image.pixelWidth()) * uint64_t(image.pixelHeight()); }
uint64_t pixelsOf(image_decoders::PixelSize size) { return uint64_t(size.width) * size.height; }

std::string sizeText(image_decoders::PixelSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels";
}

static_assert(kMostPictureBytes == 2 * image_decoders::kMaxImagePixels,
              "a loader keeps two bytes for each pixel of the largest picture the decoders show");

}  // namespace

WebImages::WebImages(std::shared_ptr<WebLoader> loader, Page* page)
    : page_(page), fetches_(std::move(loader), [this] { return bytesWaiting_ < kMostBytesWaiting; }) {}

void WebImages::request(const foundation::Url& url, bool inSight) {
    if (!fetches_.hasLoader() || (url.scheme() != "http" && url.scheme() != "https")) return;
    const auto [it, added] = entries_.try_emplace(url.text());
    if (!added) return;
    it->second.url = url;
    fetch(it->second, inSight);
}

void WebImages::fetch(Entry& entry, bool inSight) {
    entry.state = State::Fetching;
    std::weak_ptr<bool> alive = alive_;
    fetches_.fetch(*entry.url, inSight, [this, alive, key = entry.url->text()](WebResponse* response, const std::string& error) {
        if (alive.lock()) arrive(key, response, error);
    });
}

void WebImages::setInSight(const foundation::Url& url, bool inSight) { fetches_.setInSight(url.text(), inSight); }

void WebImages::arrive(const std::string& key, WebResponse* response, const std::string& error) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    const bool fetched = response && response->statusCode >= 200 && response->statusCode <= 299;
    const auto size = fetched ? image_decoders::pixelSizeOf(bytesOf(response->body)) : std::nullopt;
    if (!size) {
        breaks(entry, !response ? error
                      : fetched ? std::string("its bytes are no picture")
                                : "the server answered HTTP " + std::to_string(response->statusCode));
        return tell();
    }
    // A picture fetched again to be decoded again has the size the page laid it out at already.
    const bool sized = entry.sizedAt == 0 || size->width != entry.natural.width || size->height != entry.natural.height;
    entry.natural = *size;
    if (sized) {
        entry.sizedAt = ++sizesKnown_;
        sizesChanged_ = true;
    }
    // The body waits whole, moved here, not copied; the decode shares it.
    entry.body = std::make_shared<const std::string>(std::move(response->body));
    entry.bodyWaits = true;
    bytesWaiting_ += entry.body->size();
    makeRoomToWait();
    entry.state = State::Sizing;
    decodeWhenShown(entry);
    tell();
}

void WebImages::decodeWhenShown(Entry& entry) {
    // A file kept may have been let go of for one that waits.
    if (!entry.body) return fetch(entry, true);
    const Shown shown = page_ ? page_->shown(*entry.url, entry.natural, entry.sizedAt <= laidOutAt_) : Shown{};
    if (shown.known) decode(entry, shown.pixels);
}

void WebImages::decode(Entry& entry, std::optional<image_decoders::PixelSize> shown) {
    const std::shared_ptr<const std::string> body = entry.body;
    image_decoders::DecodeBounds bounds{kMostPixelsPerImage, shown};
    const auto wanted = image_decoders::decodedSizeOf(bytesOf(*body), bounds);
    if (!wanted) return breaks(entry, "it is larger than any picture may be");
    // Pixels are charged as decoded: at the size shown, when the picture is shown smaller. Those
    // far out of sight, and farther than this one, give theirs back first; one far out of sight
    // itself that finds no room waits until the reader comes near it.
    const uint64_t wantedPixels = pixelsOf(*wanted);
    const double screens = screensFromSight(entry);
    if (!makeRoom(wantedPixels, screens) && screens > kNearScreens) return rest(entry);
    bounds.mostPixels = std::min(kMostPixelsPerImage, kMostPixelsPerPage - heldPixels_);
    if (bounds.mostPixels < std::min<uint64_t>(wantedPixels, 64 * 64))
        return breaks(entry, "left out (" + sizeText(entry.natural) + "): the page holds its most decoded pixels near sight");
    if (wantedPixels > bounds.mostPixels)
        foundation::log::info("web view: image ", entry.url->text(), " (", sizeText(entry.natural), ") decoded smaller, within ",
                              bounds.mostPixels, " pixels");
    const auto within = image_decoders::decodedSizeOf(bytesOf(*body), bounds);
    if (!within) return breaks(entry, "it is larger than any picture may be");
    entry.held = pixelsOf(*within);
    heldPixels_ += entry.held;
    entry.state = State::Decoding;
    std::optional<Size> shownSize;
    if (bounds.shown) shownSize = Size{double(bounds.shown->width), double(bounds.shown->height)};
    const uint64_t most = bounds.mostPixels;

    // Every picture, however small its header says it is, is decoded on a worker: a small
    // picture may still take long.
    std::weak_ptr<bool> alive = alive_;
    decodeOnPictureWorker(
        alive, memoryToDecode(bytesOf(*body), most, shownSize),
        [most, shownSize, body] { return Image::fromBytes(bytesOf(*body), 1, most, shownSize); },
        [this, alive, key = entry.url->text()](ImagePtr image) {
            if (alive.lock()) decoded(key, std::move(image));
        });
}

void WebImages::decoded(const std::string& key, ImagePtr image) {
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.state != State::Decoding) return;
    Entry& entry = found->second;
    const uint64_t pixels = image ? std::min(entry.held, pixelsOf(*image)) : 0;
    heldPixels_ -= entry.held - pixels;
    entry.held = pixels;
    const bool waited = entry.bodyWaits;
    keepOrDropBody(entry);
    if (image) {
        entry.image = std::move(image);
        entry.state = State::Shown;
        picturesChanged_ = true;
    } else {
        breaks(entry, "it could not be decoded");
    }
    if (waited) fetches_.resume();
    tell();
}

bool WebImages::makeRoom(uint64_t pixels, double screens) {
    const auto fits = [&] { return kMostPixelsPerPage - heldPixels_ >= pixels; };
    if (fits() || !page_) return fits();
    std::vector<std::pair<double, Entry*>> far;
    for (auto& [key, entry] : entries_) {
        if (entry.state != State::Shown || entry.held == 0) continue;
        if (const double apart = screensFromSight(entry); apart > std::max(kFarScreens, screens)) far.emplace_back(apart, &entry);
    }
    std::sort(far.begin(), far.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [apart, entry] : far) {
        if (fits()) break;
        rest(*entry);
    }
    return fits();
}

void WebImages::rest(Entry& entry) {
    const bool waited = entry.bodyWaits;
    keepOrDropBody(entry);
    heldPixels_ -= entry.held;
    entry.held = 0;
    if (entry.image) picturesChanged_ = true;
    entry.image.reset();
    entry.state = State::Resting;
    resting_.insert(entry.url->text());
    if (waited) fetches_.resume();
}

void WebImages::keepOrDropBody(Entry& entry) {
    if (!entry.body || !entry.bodyWaits) return;
    const uint64_t bytes = entry.body->size();
    bytesWaiting_ -= bytes;
    entry.bodyWaits = false;
    if (bytesWaiting_ + bytesKept_ + bytes > kMostBytesWaiting) {
        entry.body.reset();
        return;
    }
    bytesKept_ += bytes;
    kept_.insert(entry.url->text());
}

void WebImages::makeRoomToWait() {
    if (bytesWaiting_ + bytesKept_ <= kMostBytesWaiting) return;
    std::vector<std::pair<double, Entry*>> kept;
    for (const std::string& key : kept_) {
        Entry& entry = entries_.at(key);
        kept.emplace_back(screensFromSight(entry), &entry);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [screens, entry] : kept) {
        if (bytesWaiting_ + bytesKept_ <= kMostBytesWaiting) break;
        dropBody(*entry);
    }
}

void WebImages::dropBody(Entry& entry) {
    if (!entry.body) return;
    if (entry.bodyWaits) {
        bytesWaiting_ -= entry.body->size();
        fetches_.resume();
    } else {
        bytesKept_ -= entry.body->size();
        kept_.erase(entry.url->text());
    }
    entry.body.reset();
    entry.bodyWaits = false;
}

void WebImages::breaks(Entry& entry, const std::string& why) {
    foundation::log::info("web view: image ", entry.url->text(), " is broken: ", why);
    dropBody(entry);
    heldPixels_ -= entry.held;
    entry.held = 0;
    entry.image.reset();
    resting_.erase(entry.url->text());
    entry.state = State::Broken;
    // It shows its text instead.
    sizesChanged_ = true;
}

void WebImages::laidOut(uint64_t sizesKnown) {
    laidOutAt_ = std::max(laidOutAt_, sizesKnown);
    for (auto& [key, entry] : entries_)
        if (entry.state == State::Sizing && entry.sizedAt <= laidOutAt_) decodeWhenShown(entry);
    tell();
}

void WebImages::sightMoved() {
    if (!page_ || resting_.empty()) return;
    std::vector<std::string> near;
    for (const std::string& key : resting_)
        if (page_->screensFromSight(key) <= kNearScreens) near.push_back(key);
    for (const std::string& key : near) {
        resting_.erase(key);
        Entry& entry = entries_.at(key);
        if (!entry.body) {
            fetch(entry, true);
            continue;
        }
        entry.state = State::Sizing;
        decodeWhenShown(entry);
    }
    tell();
}

void WebImages::tell() {
    const bool sizes = std::exchange(sizesChanged_, false), pictures = std::exchange(picturesChanged_, false);
    if (!page_) return;
    // A layout draws the page anew too.
    if (sizes) page_->sizesChanged();
    else if (pictures) page_->picturesChanged();
}

bool WebImages::isBroken(const foundation::Url& url) const {
    const auto it = entries_.find(url.text());
    return it != entries_.end() && it->second.state == State::Broken;
}

bool WebImages::isLoading() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) {
        const State state = e.second.state;
        return state == State::Fetching || state == State::Sizing || state == State::Decoding;
    });
}

const Image* WebImages::find(const foundation::Url& url) const {
    const auto it = entries_.find(url.text());
    return it == entries_.end() ? nullptr : it->second.image.get();
}

std::optional<image_decoders::PixelSize> WebImages::sizeOf(const foundation::Url& url) const {
    const auto it = entries_.find(url.text());
    if (it == entries_.end() || it->second.sizedAt == 0 || it->second.state == State::Broken) return std::nullopt;
    return it->second.natural;
}

}  // namespace ui::web
