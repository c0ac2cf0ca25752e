/*
 * Fetches a page's http and https pictures, reads each one's size from its header and waits for a
 * layout that placed it at that size. It then decodes it on a picture worker within the page's
 * pixel share, lets pictures far from sight give their share back, and later decodes them again
 * from a kept or refetched body. `entries_` holds one Entry per address, and each Entry's key
 * points at its own map key. `setState` keeps the `loading_`/`resting_` counters and `holding_` in
 * step with each Entry's state. `heldPixels_`, `bytesWaiting_` and `bytesKept_` carry the pixel
 * and byte budgets across calls. Every callback checks `alive_`, and each event ends in `tell()`
 * so the page hears of it once.
 */
#include "web/WebImages.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "draw/ImageDecoders.h"
#include "ui/PictureDecoding.h"

namespace ui::web {
namespace {

// A view into the string's storage, valid only while that string lives; the worker's decode holds
// the body's shared_ptr for this reason.
std::span<const uint8_t> bytesOf(const std::string& body) {
    return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
}

// Widened before multiplying so large sizes cannot overflow 32 bits: 70000 by 70000 is 4.9e9, past
// 2^32.
uint64_t pixelsOf(const Image& image) { return uint64_t(image.pixelWidth()) * uint64_t(image.pixelHeight()); }
uint64_t pixelsOf(image_decoders::PixelSize size) { return uint64_t(size.width) * size.height; }

std::string sizeText(image_decoders::PixelSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels";
}

// Compilation fails if these two constants drift apart.
static_assert(kMostPictureBytes == 2 * image_decoders::kMaxImagePixels,
              "a loader keeps two bytes for each pixel of the largest picture the decoders show");

}  // namespace

// `fetches_` is declared last, so every other member is built before its `mayFetch` callback
// exists.
WebImages::WebImages(std::shared_ptr<WebLoader> loader, Page* page)
    : page_(page),
      fetches_(std::move(loader), [this] { return mayFetch(); }) {}

bool WebImages::mayFetch() {
    // Refuses once waiting bodies plus bytes under way reach kMostBytesWaiting (32 Mi bytes). It
    // returns true even when `makeRoomToWait` could not free enough.
    if (bytesWaiting_ + fetches_.bytesOnTheWay() >= kMostBytesWaiting) return false;
    // The bodies kept give their room to what comes.
    makeRoomToWait();
    return true;
}

void WebImages::request(const foundation::Url& url, bool inSight) {
    // Without a loader, or for other schemes, nothing is recorded, so `find` stays null and
    // `isBroken` false.
    if (!fetches_.hasLoader() || (url.scheme() != "http" && url.scheme() != "https")) return;
    const auto [it, added] = entries_.try_emplace(url.text());
    // An address already known, in any state, is never fetched again from here.
    if (!added) return;
    Entry& entry = it->second;
    // Map nodes keep their address across rehashing, so this pointer stays valid while the entry
    // exists.
    entry.key = &it->first;
    entry.url = url;
    // A new Entry already starts in Fetching, so `setState(Fetching)` below adds one and takes one
    // away; this increment is the real count.
    ++loading_;   // as it is made, it is fetching
    fetch(entry, inSight);
}

void WebImages::fetch(Entry& entry, bool inSight) {
    setState(entry, State::Fetching);
    std::weak_ptr<bool> alive = alive_;
    // Captures the key, not the Entry, and looks it up again on arrival.
    fetches_.fetch(*entry.url, inSight, [this, alive, key = *entry.key](WebResponse* response, const std::string& error) {
        if (alive.lock()) arrive(key, response, error);
    });
}

void WebImages::setInSight(const std::string& address, bool inSight) { fetches_.setInSight(address, inSight); }

void WebImages::arrive(const std::string& key, WebResponse* response, const std::string& error) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    // Only a 2xx answer counts; its body must also parse as a picture header.
    const bool fetched = response && response->statusCode >= 200 && response->statusCode <= 299;
    const auto size = fetched ? image_decoders::pixelSizeOf(bytesOf(response->body)) : std::nullopt;
    // The reason is the loader's error when nothing came, "no picture" for a 2xx with an
    // unreadable header, and otherwise the status code.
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
        // Numbers size arrivals: the third size to come gets 3, and a layout asked for at
        // `sizesKnown()` 3 or more covers it.
        entry.sizedAt = ++sizesKnown_;
        sizesChanged_ = true;
        changesForLayout_.push_back(entry.key);
    }
    // The body waits whole, moved here, not copied; the decode shares it.
    entry.body = std::make_shared<const std::string>(std::move(response->body));
    entry.bodyWaits = true;
    // Counted as waiting before `makeRoomToWait`, so kept bodies make room for it.
    bytesWaiting_ += entry.body->size();
    makeRoomToWait();
    setState(entry, State::Sizing);
    decodeWhenShown(entry);
    tell();
}

void WebImages::decodeWhenShown(Entry& entry) {
    // A file kept may have been let go of for one that waits.
    if (!entry.body) return fetch(entry, true);
    const bool laidOutAtSize = entry.sizedAt <= laidOutAt_;
    // With no page, `Shown{}` is known and has no size, so the picture decodes at its own size.
    const Shown shown = page_ ? page_->shown(*entry.url, entry.natural, laidOutAtSize) : Shown{};
    // A layout that knew its size placed it: what it tells is what it shows.
    if (shown.known || laidOutAtSize) return decode(entry, shown.pixels);
    // The flag keeps an entry from entering `awaitingLayout_` twice.
    if (!entry.awaitsLayout) {
        entry.awaitsLayout = true;
        awaitingLayout_.emplace(entry.sizedAt, &entry);
    }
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
    // A picture within one screen of sight decodes even when no room was made; one farther rests
    // until `sightMoved` brings it near.
    if (!makeRoom(wantedPixels, screens) && screens > kNearScreens) return rest(entry);
    bounds.mostPixels = std::min(kMostPixelsPerImage, kMostPixelsPerPage - heldPixels_);
    // Example: with 3000 pixels left, a 100x100 picture (10000 wanted) is left out since 3000 <
    // 4096, while a 40x40 picture (1600) still decodes.
    if (bounds.mostPixels < std::min<uint64_t>(wantedPixels, 64 * 64))
        return breaks(entry, "left out (" + sizeText(entry.natural) + "): the page holds its most decoded pixels near sight");
    if (wantedPixels > bounds.mostPixels)
        foundation::log::info("web view: image ", *entry.key, " (", sizeText(entry.natural), ") decoded smaller, within ",
                              bounds.mostPixels, " pixels");
    // Sized again under the reduced bound to get what the worker will produce.
    const auto within = image_decoders::decodedSizeOf(bytesOf(*body), bounds);
    if (!within) return breaks(entry, "it is larger than any picture may be");
    entry.held = pixelsOf(*within);
    // Charged before the worker starts, so decodes under way count against the share.
    heldPixels_ += entry.held;
    setState(entry, State::Decoding);
    std::optional<Size> shownSize;
    if (bounds.shown) shownSize = Size{double(bounds.shown->width), double(bounds.shown->height)};
    const uint64_t most = bounds.mostPixels;

    // Every picture, however small its header says it is, is decoded on a worker: a small
    // picture may still take long.
    std::weak_ptr<bool> alive = alive_;
    // The work lambda holds `body`, so the bytes outlive a body the entry drops meanwhile.
    decodeOnPictureWorker(
        alive, memoryToDecode(bytesOf(*body), most, shownSize),
        [most, shownSize, body] { return Image::fromBytes(bytesOf(*body), 1, most, shownSize); },
        [this, alive, key = *entry.key](ImagePtr image) {
            if (alive.lock()) decoded(key, std::move(image));
        });
}

void WebImages::decoded(const std::string& key, ImagePtr image) {
    const auto found = entries_.find(key);
    // A result for an entry that rested or broke meanwhile is ignored; `rest` and `breaks` already
    // returned its charge.
    if (found == entries_.end() || found->second.state != State::Decoding) return;
    Entry& entry = found->second;
    // The charge only shrinks: holding 1,000,000 and getting 800x600 returns 520,000; a null image
    // returns all of it.
    const uint64_t pixels = image ? std::min(entry.held, pixelsOf(*image)) : 0;
    heldPixels_ -= entry.held - pixels;
    entry.held = pixels;
    const bool waited = entry.bodyWaits;
    keepOrDropBody(entry);
    if (image) {
        entry.image = std::move(image);
        decoded_->set(key, entry.image);
        setState(entry, State::Shown);
        if (entry.held > 0) holding_.add(&entry);
        picturesChanged_ = true;
    } else {
        breaks(entry, "it could not be decoded");
    }
    // A body that stopped waiting frees room that `mayFetch` may have refused.
    if (waited) fetches_.resume();
    tell();
}

bool WebImages::makeRoom(uint64_t pixels, double screens) {
    const auto fits = [&] { return kMostPixelsPerPage - heldPixels_ >= pixels; };
    // With no page nothing is rested, since every picture counts as in sight.
    if (fits() || !page_) return fits();
    while (!fits())
        if (Entry* far = farthest(farthestHolding_, holding_, std::max(kFarScreens, screens))) {
            // Resting leaves Shown, which takes the entry out of `holding_`, so the loop moves on.
            rest(*far);
        } else {
            break;
        }
    return fits();
}

WebImages::Entry* WebImages::farthest(FarthestFirst& order, const Among& among, double beyond) {
    const auto sort = [&] {
        order.sortedAt = sightsSeen_;
        order.joinedAt = among.joined;
        order.nearestFirst.clear();
        for (Entry* entry : among.entries) order.nearestFirst.emplace_back(screensFromSight(*entry), entry);
        std::sort(order.nearestFirst.begin(), order.nearestFirst.end());
    };
    // Distances are sorted once per layout or sight move; the calls between reuse this order.
    if (order.sortedAt != sightsSeen_) sort();
    for (bool sortedAgain = false;; sortedAgain = true) {
        // Taken from the back, the farthest first. Popped entries leave the order whether or not
        // they are still members.
        while (!order.nearestFirst.empty() && order.nearestFirst.back().first > beyond) {
            Entry* entry = order.nearestFirst.back().second;
            order.nearestFirst.pop_back();
            // One that left since the sort is passed over.
            if (among.entries.contains(entry)) return entry;
        }
        // Those that joined since the sort may lie farther than any left: sorted in once more.
        if (sortedAgain || order.joinedAt == among.joined) return nullptr;
        sort();
    }
}

void WebImages::rest(Entry& entry) {
    const bool waited = entry.bodyWaits;
    keepOrDropBody(entry);
    heldPixels_ -= entry.held;
    entry.held = 0;
    if (entry.image) {
        decoded_->set(*entry.key, nullptr);
        picturesChanged_ = true;
    }
    entry.image.reset();
    setState(entry, State::Resting);
    // Resumed only when the body had been counted as waiting.
    if (waited) fetches_.resume();
}

void WebImages::keepOrDropBody(Entry& entry) {
    if (!entry.body || !entry.bodyWaits) return;
    const uint64_t bytes = entry.body->size();
    bytesWaiting_ -= bytes;
    entry.bodyWaits = false;
    // Kept only if waiting, under way and kept bytes together stay within 32 Mi; otherwise the
    // body is let go, and a later decode refetches it.
    if (bytesWaiting_ + fetches_.bytesOnTheWay() + bytesKept_ + bytes > kMostBytesWaiting) {
        entry.body.reset();
        return;
    }
    bytesKept_ += bytes;
    kept_.add(&entry);
}

void WebImages::makeRoomToWait() {
    // Read once; dropping kept bodies does not change the bytes under way.
    const uint64_t onTheWay = fetches_.bytesOnTheWay();
    while (bytesWaiting_ + onTheWay + bytesKept_ > kMostBytesWaiting)
        if (Entry* far = farthest(farthestKept_, kept_, -1)) {
            dropBody(*far);
        } else {
            break;
        }
}

void WebImages::dropBody(Entry& entry) {
    if (!entry.body) return;
    if (entry.bodyWaits) {
        bytesWaiting_ -= entry.body->size();
        fetches_.resume();
    } else {
        bytesKept_ -= entry.body->size();
        // Leaving `kept_` lets `farthest` pass over it and ends the loop.
        kept_.entries.erase(&entry);
    }
    entry.body.reset();
    entry.bodyWaits = false;
}

void WebImages::breaks(Entry& entry, const std::string& why) {
    foundation::log::info("web view: image ", *entry.key, " is broken: ", why);
    // A broken picture is not decoded again, so its body is dropped, not kept.
    dropBody(entry);
    heldPixels_ -= entry.held;
    entry.held = 0;
    if (entry.image) decoded_->set(*entry.key, nullptr);
    entry.image.reset();
    setState(entry, State::Broken);
    // It shows its text instead.
    changesForLayout_.push_back(entry.key);
    sizesChanged_ = true;
}

void WebImages::setState(Entry& entry, State state) {
    // The counters change only by the difference between the old and new state, so setting the
    // same state again leaves them as they were.
    const auto loads = [](State s) { return s == State::Fetching || s == State::Sizing || s == State::Decoding; };
    loading_ += loads(state);
    loading_ -= loads(entry.state);
    resting_ += state == State::Resting;
    resting_ -= entry.state == State::Resting;
    if (entry.state == State::Shown) holding_.entries.erase(&entry);
    entry.state = state;
}

void WebImages::laidOut(uint64_t sizesKnown) {
    // Taking the maximum means a layout that comes back late never lowers `laidOutAt_`.
    laidOutAt_ = std::max(laidOutAt_, sizesKnown);
    // It moved the pictures from where they were sorted by their distance from sight.
    ++sightsSeen_;
    decodePlacedSoon();
}

void WebImages::decodePlacedSoon() {
    const auto first = awaitingLayout_.begin();
    // Posts only when the first waiting entry is covered and no post is pending; the map is
    // ordered by `sizedAt`, so this one check is enough.
    if (first == awaitingLayout_.end() || first->first > laidOutAt_ || decodingPlaced_) return;
    decodingPlaced_ = true;
    std::weak_ptr<bool> alive = alive_;
    foundation::RunLoop::current().post([this, alive] {
        if (!alive.lock()) return;
        decodingPlaced_ = false;
        decodePlaced();
    });
}

void WebImages::decodePlaced() {
    for (size_t decoded = 0; decoded < kDecodedATurn; ++decoded) {
        const auto first = awaitingLayout_.begin();
        if (first == awaitingLayout_.end() || first->first > laidOutAt_) break;
        Entry& entry = *first->second;
        awaitingLayout_.erase(first);
        entry.awaitsLayout = false;
        // Entries that rested or broke while waiting are skipped.
        if (entry.state == State::Sizing) decodeWhenShown(entry);
    }
    decodePlacedSoon();
    tell();
}

void WebImages::sightMoved() {
    ++sightsSeen_;
    // Still counts the move, so the next `farthest` sorts again.
    if (!page_ || resting_ == 0) return;
    // Only those near sight are looked at, not every picture resting.
    std::vector<Entry*> near;
    page_->forEachPictureNearSight(kNearScreens, [&](const std::string& url) {
        if (Entry* entry = entryOf(url); entry && entry->state == State::Resting) near.push_back(entry);
    });
    for (Entry* entry : near) {
        if (entry->state != State::Resting) continue;   // named twice
        if (!entry->body) {
            fetch(*entry, true);
            continue;
        }
        setState(*entry, State::Sizing);
        decodeWhenShown(*entry);
    }
    tell();
}

void WebImages::tell() {
    // Both flags are cleared even without a page, so old changes are never told later.
    const bool sizes = std::exchange(sizesChanged_, false), pictures = std::exchange(picturesChanged_, false);
    if (!page_) return;
    // A layout draws the page anew too.
    if (sizes) page_->sizesChanged();
    else if (pictures) page_->picturesChanged();
}

bool WebImages::isBroken(const foundation::Url& url) const { return isBroken(url.text()); }

const Image* WebImages::find(const foundation::Url& url) const { return find(url.text()); }

bool WebImages::isBroken(const std::string& address) const {
    const Entry* entry = entryOf(address);
    return entry && entry->state == State::Broken;
}

const Image* WebImages::find(const std::string& address) const {
    const Entry* entry = entryOf(address);
    return entry ? entry->image.get() : nullptr;
}

std::optional<image_decoders::PixelSize> WebImages::sizeOf(const std::string& address) const {
    const Entry* entry = entryOf(address);
    if (!entry || entry->sizedAt == 0 || entry->state == State::Broken) return std::nullopt;
    return entry->natural;
}

const WebImages::Entry* WebImages::entryOf(const std::string& address) const {
    if (auto it = entries_.find(address); it != entries_.end()) return &it->second;
    // Written otherwise than as it was asked for (not looked for before any was: a page's first
    // layout asks about every picture).
    if (entries_.empty()) return nullptr;
    const auto url = foundation::Url::parse(address);
    // A parse failure, or text that is already in normal form, was already looked up above.
    if (!url || url->text() == address) return nullptr;
    const auto it = entries_.find(url->text());
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace ui::web
