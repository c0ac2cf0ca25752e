#include "web/FetchScheduler.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace ui::web {

// How often the fetches under way are weighed against the floor.
constexpr double kWeighSeconds = 0.5;

namespace {

// Scheme, host and port: what connections are kept for.
std::string hostOf(const foundation::Url& url) {
    const uint16_t port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
    return url.scheme() + "://" + url.host() + ":" + std::to_string(port);
}

// The places one host's fetches hold, of every page.
struct Host {
    std::string name;
    size_t heldInFront = 0, heldBehind = 0;
    std::vector<PageFetches::Lane*> lanes;   // of each page with fetches here: a few

    bool hasRoomFor(bool inFront) const {
        // A page in front does not wait on the places of pages behind.
        return (inFront ? heldInFront : heldInFront + heldBehind) < kMostMovingFetchesPerHost;
    }
};

}  // namespace

struct PageFetches::Fetch {
    Lane* lane = nullptr;
    std::optional<foundation::Url> url;
    WebFetchCompletion done;
    bool inSight = false;
    uint64_t number = 0;   // the order asked, over the program
    std::shared_ptr<WebFetch> started;
    size_t runningAt = 0;   // where it stands among the fetches under way
    bool holdsPlace = false;
    // The bytes it had brought at each weighing since it started, back to kLowSpeedSeconds ago:
    // a few dozen, and none before it starts (a page of thousands of pictures asks for them at once).
    std::vector<std::pair<double, uint64_t>> weighed;
    // The first weighing that found bytes: the floor counts from there.
    std::optional<double> broughtSince;

    using Waiting = std::tuple<bool, uint64_t, Fetch*>;   // those in sight first, then in order
    Waiting waitingKey() { return {!inSight, number, this}; }
};

struct PageFetches::Lane {
    PageFetches* page = nullptr;
    Host* host = nullptr;
    std::set<Fetch::Waiting> waiting;
    size_t onTheWay = 0;   // started and not ended
    size_t held = 0;       // of those, holding a place
    std::optional<ReadyLane> readyAs;   // its entry in the page's ready lanes, while there
};

namespace {

// What a fetch brought over the last `seconds`, once it has been weighed that long.
std::optional<uint64_t> broughtOver(const PageFetches::Fetch& fetch, double seconds, double now) {
    const auto& weighed = fetch.weighed;
    if (weighed.empty() || now - weighed.front().first < seconds) return std::nullopt;
    // The latest weighing at least `seconds` ago.
    auto since = weighed.begin();
    while (std::next(since) != weighed.end() && now - std::next(since)->first >= seconds) ++since;
    return weighed.back().second - since->second;
}

}  // namespace

// The one scheduler of the program's pages. Main thread only. What waits is kept by page and
// host, in order, and a page keeps its lanes whose host has room in the order they go: the next
// fetch to start is found at the front of a page's lanes, whatever waits behind it.
class FetchScheduler {
public:
    using Fetch = PageFetches::Fetch;
    using Lane = PageFetches::Lane;

    static FetchScheduler& shared() {
        static FetchScheduler* scheduler = new FetchScheduler;
        return *scheduler;
    }

    void addPage(PageFetches& page) { pages_.push_back(&page); }
    void removePage(PageFetches& page) { std::erase(pages_, &page); }

    void add(PageFetches& page, Fetch& fetch) {
        fetch.number = ++asked_;
        fetch.lane = &laneOf(page, hostOf(*fetch.url));
        fetch.lane->waiting.insert(fetch.waitingKey());
        refresh(*fetch.lane);
        // A page asks for its pictures in a burst: they start together at the next turn, so each
        // host takes its turn among all of them, not the first asked all of the page's places.
        if (!startSoon_.isValid()) startSoon_ = foundation::RunLoop::current().addTimer(0, [this] { startWhatMay(); });
    }

    void setInSight(Fetch& fetch, bool inSight) {
        if (fetch.inSight == inSight) return;
        if (fetch.started) {
            fetch.inSight = inSight;
            return;
        }
        Lane& lane = *fetch.lane;
        // Moved in line in place: a page's scroll moves thousands.
        auto node = lane.waiting.extract(fetch.waitingKey());
        fetch.inSight = inSight;
        node.value() = fetch.waitingKey();
        lane.waiting.insert(std::move(node));
        refresh(lane);
    }

    void setInFront(PageFetches& page, bool inFront) {
        if (page.inFront_ == inFront) return;
        page.inFront_ = inFront;
        std::vector<Host*> hosts;
        for (auto& [key, lane] : page.lanes_) {
            Host& host = *lane->host;
            (inFront ? host.heldBehind : host.heldInFront) -= lane->held;
            (inFront ? host.heldInFront : host.heldBehind) += lane->held;
            hosts.push_back(&host);
        }
        // The page's lanes are among these; the other pages' lanes to its hosts may have room now.
        for (Host* host : hosts) refreshLanesOf(*host);
        startWhatMay();
    }

    // The fetch leaves: it ended (its completion is the caller's to run), or is given up or
    // cancelled (`cancel`: its loader is told, so its completion never runs).
    void remove(Fetch& fetch, bool cancel) {
        Lane& lane = *fetch.lane;
        if (!fetch.started) {
            lane.waiting.erase(fetch.waitingKey());
        } else {
            const std::shared_ptr<WebFetch> started = std::move(fetch.started);
            holdPlace(fetch, false);
            --lane.onTheWay;
            leaveRunning(fetch);
            if (cancel) started->cancel();
        }
        if (lane.waiting.empty() && lane.onTheWay == 0) return dropLane(lane);
        refresh(lane);
    }

    uint64_t bytesOnTheWay(const PageFetches& page) const {
        uint64_t bytes = 0;
        for (const Fetch* fetch : running_)
            if (fetch->lane->page == &page) bytes += fetch->started->bytesReceived();
        return bytes;
    }

    // Starts the fetches that wait, in their order, while their hosts and pages have room.
    void startWhatMay() {
        if (starting_) return;   // a loader's fetch() does not call back, but be sure
        starting_ = true;
        while (Fetch* fetch = nextToStart()) start(*fetch);
        starting_ = false;
    }

private:
    // The fetch to start next: of the pages with room, those in front first, then by the first of
    // their ready lanes. Null when none may start.
    Fetch* nextToStart() const {
        const PageFetches* chosen = nullptr;
        for (const PageFetches* page : pages_) {
            if (page->ready_.empty() || page->held_ >= kMostMovingFetchesPerPage || (page->mayStart_ && !page->mayStart_()))
                continue;
            if (!chosen || std::pair(!page->inFront_, *page->ready_.begin()) < std::pair(!chosen->inFront_, *chosen->ready_.begin()))
                chosen = page;
        }
        if (!chosen) return nullptr;
        const Lane& lane = *std::get<Lane*>(*chosen->ready_.begin());
        return std::get<Fetch*>(*lane.waiting.begin());
    }

    Lane& laneOf(PageFetches& page, const std::string& hostName) {
        auto& host = hosts_[hostName];
        if (!host) {
            host = std::make_unique<Host>();
            host->name = hostName;
        }
        auto& lane = page.lanes_[host.get()];
        if (!lane) {
            lane = std::make_unique<Lane>();
            lane->page = &page;
            lane->host = host.get();
            host->lanes.push_back(lane.get());
        }
        return *lane;
    }

    // A lane with nothing waiting and nothing on the way goes, and its host with its last lane.
    void dropLane(Lane& lane) {
        PageFetches& page = *lane.page;
        Host* host = lane.host;
        if (lane.readyAs) page.ready_.erase(*lane.readyAs);
        std::erase(host->lanes, &lane);
        page.lanes_.erase(host);
        if (host->lanes.empty()) hosts_.erase(std::string(host->name));
    }

    // Puts the lane where it goes among its page's ready lanes, or out of them.
    static void refresh(Lane& lane) {
        PageFetches& page = *lane.page;
        std::optional<PageFetches::ReadyLane> ready;
        if (!lane.waiting.empty() && lane.onTheWay < kMostFetchesOnTheWayPerHost && lane.host->hasRoomFor(page.inFront_)) {
            const auto& [outOfSight, number, fetch] = *lane.waiting.begin();
            ready = PageFetches::ReadyLane{outOfSight, lane.onTheWay, number, &lane};
        }
        if (ready == lane.readyAs) return;
        if (lane.readyAs) page.ready_.erase(*lane.readyAs);
        lane.readyAs = ready;
        if (ready) page.ready_.insert(*ready);
    }

    static void refreshLanesOf(const Host& host) {
        for (Lane* lane : host.lanes) refresh(*lane);
    }

    void start(Fetch& fetch) {
        Lane& lane = *fetch.lane;
        lane.waiting.erase(fetch.waitingKey());
        ++lane.onTheWay;
        fetch.runningAt = running_.size();
        running_.push_back(&fetch);
        fetch.weighed.emplace_back(foundation::RunLoop::current().clock().now(), 0);
        if (!weighTimer_.isValid())
            weighTimer_ = foundation::RunLoop::current().addRepeatingTimer(kWeighSeconds, [this] { weigh(); });
        holdPlace(fetch, true);
        refresh(lane);
        PageFetches* page = lane.page;
        const std::string key = fetch.url->text();
        fetch.started = page->loader_->fetch(*fetch.url, [page, key](WebResponse* response, const std::string& error) {
            page->ended(key, response, error, false);
        });
    }

    // The fetch takes a place, or gives its place, on its host and page.
    static void holdPlace(Fetch& fetch, bool hold) {
        if (fetch.holdsPlace == hold) return;
        fetch.holdsPlace = hold;
        Lane& lane = *fetch.lane;
        size_t& host = lane.page->inFront_ ? lane.host->heldInFront : lane.host->heldBehind;
        for (size_t* held : {&lane.held, &lane.page->held_, &host}) hold ? ++*held : --*held;
        refreshLanesOf(*lane.host);
    }

    void leaveRunning(Fetch& fetch) {
        Fetch* last = running_.back();
        last->runningAt = fetch.runningAt;
        running_[fetch.runningAt] = last;
        running_.pop_back();
        if (running_.empty()) weighTimer_.invalidate();
    }

    // Weighs one fetch under way: it holds a place while it brings at least the bar, and is
    // given up (true) once, from its first byte, it brought less than the floor over its stretch.
    static bool weighOne(Fetch& fetch, double now) {
        auto& weighed = fetch.weighed;
        const uint64_t bytes = fetch.started->bytesReceived();
        // A loader that started over (a redirect) counts from nothing again.
        if (!weighed.empty() && bytes < weighed.back().second) {
            weighed.clear();
            fetch.broughtSince.reset();
        }
        if (!fetch.broughtSince && bytes > 0) fetch.broughtSince = now;
        weighed.emplace_back(now, bytes);
        const auto keep = std::find_if(weighed.begin() + 1, weighed.end(), [&](const auto& w) { return now - w.first < kLowSpeedSeconds; });
        weighed.erase(weighed.begin(), std::prev(keep));
        // A place goes to what brings: the silence before the first byte counts as stalling.
        if (const auto lately = broughtOver(fetch, kStallSeconds, now))
            holdPlace(fetch, double(*lately) >= kSlowBytesPerSecond * kStallSeconds);
        // The floor counts from the first byte: the silence before it is the loader's to bound.
        if (!fetch.broughtSince || now - *fetch.broughtSince < kLowSpeedSeconds) return false;
        const auto longer = broughtOver(fetch, kLowSpeedSeconds, now);
        return longer && double(*longer) < kLowestBytesPerSecond * kLowSpeedSeconds;
    }

    void weigh() {
        const double now = foundation::RunLoop::current().clock().now();
        std::vector<std::tuple<std::weak_ptr<bool>, PageFetches*, std::string>> givenUp;
        for (Fetch* fetch : running_)
            if (weighOne(*fetch, now)) givenUp.emplace_back(fetch->lane->page->alive_, fetch->lane->page, fetch->url->text());
        // A page told of one may go: the rest of it are not told.
        for (const auto& [alive, page, key] : givenUp)
            if (alive.lock()) page->giveUp(key);
        startWhatMay();
    }

    std::vector<PageFetches*> pages_;   // every page alive: a few
    std::unordered_map<std::string, std::unique_ptr<Host>> hosts_;   // with a lane of some page
    std::vector<Fetch*> running_;
    uint64_t asked_ = 0;
    bool starting_ = false;
    foundation::Timer weighTimer_;
    foundation::Timer startSoon_;
};

PageFetches::PageFetches(std::shared_ptr<WebLoader> loader, std::function<bool()> mayStart)
    : loader_(std::move(loader)), mayStart_(std::move(mayStart)) {
    FetchScheduler::shared().addPage(*this);
}

PageFetches::~PageFetches() {
    auto& scheduler = FetchScheduler::shared();
    scheduler.removePage(*this);
    for (auto& [key, fetch] : fetches_) scheduler.remove(*fetch, true);
    fetches_.clear();
    scheduler.startWhatMay();
}

void PageFetches::fetch(const foundation::Url& url, bool inSight, WebFetchCompletion done) {
    auto [it, added] = fetches_.try_emplace(url.text());
    if (!added) return;
    auto fetch = std::make_unique<Fetch>();
    fetch->url = url;
    fetch->done = std::move(done);
    fetch->inSight = inSight;
    it->second = std::move(fetch);
    FetchScheduler::shared().add(*this, *it->second);
}

void PageFetches::setInSight(const std::string& url, bool inSight) {
    if (auto it = fetches_.find(url); it != fetches_.end()) FetchScheduler::shared().setInSight(*it->second, inSight);
}

void PageFetches::setInFront(bool inFront) { FetchScheduler::shared().setInFront(*this, inFront); }

void PageFetches::resume() { FetchScheduler::shared().startWhatMay(); }

uint64_t PageFetches::bytesOnTheWay() const { return FetchScheduler::shared().bytesOnTheWay(*this); }

void PageFetches::ended(const std::string& key, WebResponse* response, const std::string& error, bool givenUp) {
    auto it = fetches_.find(key);
    if (it == fetches_.end()) return;
    std::unique_ptr<Fetch> fetch = std::move(it->second);
    fetches_.erase(it);
    auto& scheduler = FetchScheduler::shared();
    scheduler.remove(*fetch, givenUp);
    // The page counts what came before anything more starts: a body waiting for the picture
    // workers may hold the page's next fetches back. The page may go with what it is told (it
    // leaves the scheduler then), so nothing of it is touched after.
    if (auto done = std::move(fetch->done)) done(response, error);
    scheduler.startWhatMay();
}

void PageFetches::giveUp(const std::string& key) {
    foundation::log::info("web view: ", key, " given up: it brought less than ", kLowestBytesPerSecond,
                          " bytes a second over ", kLowSpeedSeconds, " s");
    ended(key, nullptr, "the answer came too slowly", true);
}

}  // namespace ui::web
