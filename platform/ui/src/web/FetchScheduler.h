// When the pictures of the web views' pages and of the image views are fetched, as a browser
// keeps its connections: a few at once to each host and for each page, the pages in front before
// those behind, in a page those in sight first and each host in turn, and a floor under what each
// host's link brings. A host that stalls or trickles holds only its own fetches back; a slow link
// keeps its few fetches rather than dividing itself among more; the application's own requests
// never wait on pictures (the loader runs the fetches apart from them). Each start, end and
// change costs what it changes, not what waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include <foundation/Url.h>

#include "ui/WebLoader.h"

namespace ui::web {

// One page's fetches. Main thread only; the scheduler behind it is one for the program, and
// times the fetches on the main run loop's clock.
class PageFetches {
public:
    // `mayStart` tells whether the page takes another answer now (pictures still waiting to be
    // decoded hold what it takes); resume() says it does again.
    PageFetches(std::shared_ptr<WebLoader> loader, std::function<bool()> mayStart);
    // Its fetches are cancelled: no completion runs after.
    ~PageFetches();
    PageFetches(const PageFetches&) = delete;
    PageFetches& operator=(const PageFetches&) = delete;

    // Asks for `url` (once: the page asks for each address once); `done` runs as the loader's
    // completion does, or with no response once the fetch is given up. A fetch `inSight` starts
    // before those that are not, then each in the order asked.
    void fetch(const foundation::Url& url, bool inSight, WebFetchCompletion done);
    // The same under a name of the caller's (the image views ask for one address more than once).
    void fetch(const std::string& key, const foundation::Url& url, bool inSight, WebFetchCompletion done);
    // The fetch leaves the line, or is cancelled under way: its completion never runs.
    void cancel(const std::string& key);
    // What the fetch brought so far; 0 before it started.
    uint64_t bytesReceived(const std::string& key) const;
    // Whether the picture asked for under `key` is in sight now; a fetch not started yet moves in line.
    void setInSight(const std::string& key, bool inSight);
    // Whether the page is shown in front (on the key window's top screen). Its fetches go before
    // those of every page behind, and places its host's fetches for pages behind hold do not
    // keep them waiting. A page is in front until told otherwise.
    void setInFront(bool inFront);
    // The page takes answers again: what waits may start.
    void resume();

    bool hasLoader() const { return loader_ != nullptr; }
    // What the page's fetches under way brought so far: bodies held before they are answered.
    uint64_t bytesOnTheWay() const;
    // Fetches asked for and not ended.
    size_t count() const { return fetches_.size(); }

    struct Fetch;
    // The page's fetches to one host.
    struct Lane;

private:
    friend class FetchScheduler;
    // The fetch of `key` ended, or is `givenUp` (its loader is told); its completion runs.
    void ended(const std::string& key, WebResponse* response, const std::string& error, bool givenUp);
    void giveUp(const std::string& key, const char* why);

    // A lane whose next fetch may start as far as its host goes: the next fetch in sight or not,
    // the fetches the lane has on the way (so each host gets its turn), the order it was asked in.
    using ReadyLane = std::tuple<bool, size_t, uint64_t, Lane*>;

    std::shared_ptr<WebLoader> loader_;
    std::function<bool()> mayStart_;
    std::unordered_map<std::string, std::unique_ptr<Fetch>> fetches_;
    std::unordered_map<const void*, std::unique_ptr<Lane>> lanes_;   // by host
    std::set<ReadyLane> ready_;
    size_t held_ = 0;   // places its fetches hold
    bool inFront_ = true;
    // Weighings check it: a page gone with what it was told is told nothing more.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
