// The images of one page: fetched once each through the page's loader, decoded on the picture
// workers at the size the page shows them, within the page's share of decoded pixels, and kept
// while the page is shown. A picture far out of sight gives its share back when one nearer needs
// it, and is decoded again (from its bytes, kept or fetched again) once it comes near sight. An
// arrival, a layout or a move of the sight costs what it changes, not what the page holds: a page
// of thousands of pictures holds the main thread no longer for them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <foundation/Url.h>

#include "draw/ImageDecoders.h"
#include "web/DecodedPictures.h"
#include "web/FetchScheduler.h"
#include "ui/Image.h"
#include "ui/WebLoader.h"

namespace ui::web {

// What a page's pictures may hold decoded: one picture at most kMostPixelsPerImage, the page
// at most kMostPixelsPerPage (128 MB). A picture is decoded about as small as the page shows it
// (no smaller), and charged that. One that finds the page's share taken by pictures near sight
// comes smaller (shown at its size, less sharp), or is left out; both are logged.
inline constexpr uint64_t kMostPixelsPerImage = 8 * 1024 * 1024;
inline constexpr uint64_t kMostPixelsPerPage = 32 * 1024 * 1024;
// The pictures' files a page holds. Those that wait for a layout or the picture workers wait
// whole: a page lets no more wait, with what its fetches under way hold already, than one picture
// may hold decoded, and its next fetches start once the workers have caught up (the fetches
// themselves take their turns with every page's, FetchScheduler.h). Those of decoded pictures are
// kept in what the waiting ones and the fetches under way leave, to decode the pictures again
// when they come back into sight (a chapter of 200 ordinary pictures keeps 16 MB); one that waits
// takes a kept one's room, the farthest from sight first, and a picture whose file was let go of
// is fetched again.
inline constexpr uint64_t kMostBytesWaiting = 4 * kMostPixelsPerImage;
// A picture is decoded again once it comes within this many screens of the part in sight (the
// page's tiles are drawn a screen ahead), and may give its share back past twice as far.
inline constexpr double kNearScreens = 1;
inline constexpr double kFarScreens = 2 * kNearScreens;

// Main thread only. Only http and https addresses are fetched; an image that fails to arrive
// or to decode, or is left out, stays absent (the page keeps its room for it when its size was
// given).
class WebImages {
public:
    // How the page shows a picture, as its latest layout tells.
    struct Shown {
        // False while the page's layout has not placed the picture at its own size yet, and the
        // size it shows it at depends on that: its decoding waits for a layout that has.
        bool known = true;
        // The size in pixels it is shown at; none when at its own size (or nowhere but behind an
        // element, as a background).
        std::optional<image_decoders::PixelSize> pixels;
    };
    // The page the pictures are shown in.
    class Page {
    public:
        virtual ~Page() = default;
        // How the page shows the picture at `url`, whose own size is `natural`; `laidOutAtSize`:
        // the page's latest layout knew that size, and so tells it (known).
        virtual Shown shown(const foundation::Url& url, image_decoders::PixelSize natural, bool laidOutAtSize) const = 0;
        // How far the picture at `url` lies from the part of the page in sight, in screens: 0 in
        // sight, and for one the page shows behind its elements.
        virtual double screensFromSight(const std::string& url) const = 0;
        // Calls `each` with the address of each picture whose image element lies within `screens`
        // of the part in sight (one shown by several elements may come more than once), at a
        // cost of what lies there, not of what the page holds.
        virtual void forEachPictureNearSight(double screens, const std::function<void(const std::string& url)>& each) const = 0;
        // Pictures' sizes came (or a picture is broken): the page wants laying out again.
        virtual void sizesChanged() = 0;
        // Pictures were decoded or given back: the page wants drawing again.
        virtual void picturesChanged() = 0;
    };

    // `page` outlives this; without one, every picture is in sight and shown at its own size.
    WebImages(std::shared_ptr<WebLoader> loader, Page* page);
    WebImages(const WebImages&) = delete;
    WebImages& operator=(const WebImages&) = delete;

    // Asks for the image unless it is known already; one `inSight` comes before those that are
    // not (FetchScheduler.h).
    void request(const foundation::Url& url, bool inSight);
    // Whether the image at `address` (as asked for) is in sight now, for a fetch that has not
    // started yet.
    void setInSight(const std::string& address, bool inSight);
    // Whether the page is shown in front: its fetches go before those of pages behind.
    void setInFront(bool inFront) { fetches_.setInFront(inFront); }
    // The decoded image, or nullptr while it is missing (not come, or given back).
    const Image* find(const foundation::Url& url) const;
    // True once the image failed to come or to decode, or was left out.
    bool isBroken(const foundation::Url& url) const;
    // The same by an address as the page names it: found without parsing it when it is written as
    // it is asked for, so a page's thousands of pictures cost a layout little each.
    const Image* find(const std::string& address) const;
    bool isBroken(const std::string& address) const;
    // The picture's own size, once its header came (and it is not broken).
    std::optional<image_decoders::PixelSize> sizeOf(const std::string& address) const;
    // True while an image is still being fetched, or decoded (or waits for a layout to be).
    bool isLoading() const { return loading_ > 0; }
    // Those decoded, for the page's drawings.
    std::shared_ptr<const DecodedPictures> decodedPictures() const { return decoded_; }
    // The addresses of those whose size came, or that broke, in the order they did (one fetched
    // again may come again): what the page's layout is told of them changed.
    const std::vector<const std::string*>& changesForLayout() const { return changesForLayout_; }

    // How many pictures' sizes have come: a layout asked for now places that many at their size.
    uint64_t sizesKnown() const { return sizesKnown_; }
    // A layout asked for at `sizesKnown` came back (the page shows its new layout): the pictures
    // it placed at their size are decoded at the size it shows them, from the next turn on, a
    // slice a turn (the layout's own step, and each after, hold the main thread no longer than a
    // frame may for a page of thousands of them).
    void laidOut(uint64_t sizesKnown);
    // The part of the page in sight moved: pictures given back that come near it are decoded again.
    void sightMoved();

private:
    enum class State {
        Fetching,
        Sizing,     // its size came: it waits for a layout that shows it at that size
        Decoding,
        Shown,
        Resting,    // its share given back (or never taken): decoded again once near sight
        Broken,
    };
    struct Entry {
        const std::string* key = nullptr;      // its address in entries_
        std::optional<foundation::Url> url;    // set when asked for
        State state = State::Fetching;
        image_decoders::PixelSize natural;
        uint64_t sizedAt = 0;                       // sizesKnown_ once its size came
        bool awaitsLayout = false;                  // in awaitingLayout_
        std::shared_ptr<const std::string> body;    // while it waits, then while it is kept
        bool bodyWaits = false;                     // counted in bytesWaiting_, else kept (bytesKept_)
        ImagePtr image;
        uint64_t held = 0;                          // decoded pixels charged to the page
    };
    // Entries in one standing (holding pixels, their bodies kept), and how many joined in all.
    struct Among {
        std::unordered_set<Entry*> entries;
        uint64_t joined = 0;
        void add(Entry* entry) { joined += entries.insert(entry).second; }
    };
    // Entries of one standing, farthest from sight first, sorted once for where the page and the
    // reader stand (until a layout or a move of the sight), and again only when those left are not
    // far enough and some joined since: the events between take the next from here, not from a
    // sort of them all.
    struct FarthestFirst {
        uint64_t sortedAt = 0;   // sightsSeen_ when sorted; 0: never
        uint64_t joinedAt = 0;   // the standing's `joined` then
        std::vector<std::pair<double, Entry*>> nearestFirst;
    };

    // Whether the page takes another answer now (PageFetches).
    bool mayFetch();
    void arrive(const std::string& key, WebResponse* response, const std::string& error);
    // Decodes the picture once the page tells how it shows it.
    void decodeWhenShown(Entry& entry);
    void decode(Entry& entry, std::optional<image_decoders::PixelSize> shown);
    void decoded(const std::string& key, ImagePtr image);
    // Decodes a slice of the pictures that waited for the latest layout, and the rest at the
    // next turns.
    void decodePlaced();
    void decodePlacedSoon();
    static constexpr size_t kDecodedATurn = 250;
    // Gives back the shares of pictures far out of sight and farther than `screens`, farthest
    // first, until `pixels` fit; whether they do.
    bool makeRoom(uint64_t pixels, double screens);
    // Lets the entry rest: its body kept where there is room, else let go of.
    void rest(Entry& entry);
    void fetch(Entry& entry, bool inSight);
    // The picture failed to come or to decode, or is left out (logged with `why`).
    void breaks(Entry& entry, const std::string& why);
    void setState(Entry& entry, State state);
    // Tells the page what changed, last in each way in.
    void tell();
    // Its body no longer waits: kept where there is room, or let go of.
    void keepOrDropBody(Entry& entry);
    // Lets go of kept bodies, the farthest from sight first, until they fit beside those waiting
    // and what the fetches under way hold.
    void makeRoomToWait();
    void dropBody(Entry& entry);
    // The farthest of `among` from sight, when more than `beyond` screens from it; null if none.
    Entry* farthest(FarthestFirst& order, const Among& among, double beyond);
    double screensFromSight(const Entry& entry) const { return page_ ? page_->screensFromSight(*entry.key) : 0; }
    const Entry* entryOf(const std::string& address) const;
    Entry* entryOf(const std::string& address) {
        return const_cast<Entry*>(static_cast<const WebImages*>(this)->entryOf(address));
    }

    Page* page_;
    std::unordered_map<std::string, Entry> entries_;
    size_t loading_ = 0;   // entries fetching, sizing or decoding
    std::vector<const std::string*> changesForLayout_;
    const std::shared_ptr<DecodedPictures> decoded_ = std::make_shared<DecodedPictures>();
    std::map<uint64_t, Entry*> awaitingLayout_;   // sizing entries whose layout is to come, by sizedAt
    size_t resting_ = 0;   // entries resting
    Among holding_;   // shown, holding decoded pixels
    Among kept_;      // their bodies kept
    FarthestFirst farthestHolding_, farthestKept_;
    uint64_t bytesWaiting_ = 0;       // of bodies waiting for a layout or the workers
    uint64_t bytesKept_ = 0;          // of bodies kept to decode their pictures again
    uint64_t heldPixels_ = 0;         // decoded, or set aside for decodes under way
    uint64_t sizesKnown_ = 0;
    uint64_t laidOutAt_ = 0;          // the sizes the latest layout shown knew
    bool decodingPlaced_ = false;     // at the next turn
    uint64_t sightsSeen_ = 1;         // layouts and moves of the sight, which move the pictures' distances
    bool sizesChanged_ = false, picturesChanged_ = false;   // not told yet
    // Completions check it: one that outlives the page does nothing, and a picture not decoded
    // yet when the page goes is not decoded at all.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: its fetches are cancelled first when the page goes.
    PageFetches fetches_;
};

}  // namespace ui::web
