// Where a web view gets its bytes: the page and its images are fetched by a
// loader the application hands in (the request library in the program, a
// table of pages in tests), so the view layer needs no network code of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <foundation/Url.h>

namespace ui {

// What a fetch brought back. `url` is where the bytes came from after any
// redirects; relative links of a page resolve against it.
struct WebResponse {
    foundation::Url url;
    int statusCode = 0;
    std::string body;
};

// A fetch in flight. Cancelling it (or dropping the last reference to it)
// means its completion is never called.
class WebFetch {
public:
    virtual ~WebFetch() = default;
    virtual void cancel() = 0;
    // The bytes of the answer's body that came so far, as they came over the connection. The web
    // view tells a fetch that stalls or trickles by it.
    virtual uint64_t bytesReceived() const = 0;
};

// How the web views and the image views take turns with the fetches of their pictures, whatever
// their loader. Fetches that share a link divide what it brings, so what a host's link brings is
// weighed for the host's fetches together (ui::web::HostLink), not fetch by fetch.
// At most this many fetches to one host (of every page in front, or of every page), and of one
// page, hold a place at once: a browser keeps six connections a host.
inline constexpr size_t kMostMovingFetchesPerHost = 6;
inline constexpr size_t kMostMovingFetchesPerPage = 16;
// A fetch that brought less than kSlowBytesPerSecond over its last kStallSeconds, the silence
// before its first byte included, comes slowly: it gives its page's place to the page's fetches
// of other hosts. It gives its host's place too only when it brings next to nothing while the
// host's others bring (it is stuck on its own); fetches dividing a slow link keep theirs, so the
// link is not divided further. When every fetch of a host comes slowly and more wait, one more is
// tried for a stretch: the host keeps the place if its fetches then bring more together (a host
// slow per connection), else no more start on it while it has fetches under way (a full link).
// One that picks up again holds its places again (and nothing new starts while its host or page
// holds more than their places).
inline constexpr double kSlowBytesPerSecond = 1024;
inline constexpr double kStallSeconds = 2;
// The floor under a host's transfer rate, counted from each fetch's first byte: a fetch that
// brought less than it over kLowSpeedSeconds is given up when its host's fetches together brought
// less than it too, or when it brought next to nothing of what they did; a slow link divided
// among a host's few fetches gives none up. The floor lies far below any working link and far
// above a host that sends a byte now and then. A server's silence before its first byte is the
// loader's to bound (its own time-out), not the floor's: a host that thinks long before it
// answers loses no picture it then brings at a sound rate. Fetches waiting for a place are not
// weighed.
inline constexpr double kLowestBytesPerSecond = 256;
inline constexpr double kLowSpeedSeconds = 15;
// However slowly they come, no more than this many fetches of one page to one host are on the
// way at once: a host that trickles holds only its own later fetches.
inline constexpr size_t kMostFetchesOnTheWayPerHost = 48;

// Called with a response, or with none and a short description of the failure. The response
// is the completion's to take from: it may move the body out rather than copy it.
using WebFetchCompletion = std::function<void(WebResponse* response, const std::string& error)>;

// The most of a picture's body a loader need keep: two bytes for each pixel of the largest
// picture the web view's decoders show (8192 x 8192). A camera photo that large takes less at a
// JPEG's highest quality (83 MB with a sensor's noise); a larger body may fail its fetch.
inline constexpr uint64_t kMostPictureBytes = 128ull * 1024 * 1024;

// Main thread only: fetch() and fetchPage() are called there and the completion runs there,
// later (never inside the call), exactly once unless the fetch is cancelled.
// The completion may drop the last reference to its own fetch.
// The web view only hands it http and https addresses, and starts each fetch when it is its
// turn: a loader starts it at once, on connections of its own, apart from any queue of the
// application's own requests, and ends one that hears nothing for its own time-out.
class WebLoader {
public:
    virtual ~WebLoader() = default;
    // What a page shows: its pictures, within kMostPictureBytes.
    [[nodiscard]] virtual std::shared_ptr<WebFetch> fetch(const foundation::Url& url, WebFetchCompletion done) = 0;
    // The page itself, which a loader may keep to a bound of its own (the web view reads a page's
    // first 4 MB, and shows that the rest was left out); as any fetch unless the loader says.
    [[nodiscard]] virtual std::shared_ptr<WebFetch> fetchPage(const foundation::Url& url, WebFetchCompletion done) {
        return fetch(url, std::move(done));
    }
};

}  // namespace ui
