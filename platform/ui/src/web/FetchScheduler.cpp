#include "web/FetchScheduler.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include "web/HostLink.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ui::web {

// How often the fetches under way are weighed against the floor.
constexpr double kWeighSeconds = 0.5;
// A fetch brings next to nothing when it brings less than this part of its share of what its
// host's fetches bring together: it is stuck on its own, not sharing a slow link.
constexpr double kStuckPartOfShare = 0.1;

namespace {

// Scheme, host and port: what connections are kept for.
std::string hostOf(const foundation::Url& url) {
    const uint16_t port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
    return url.scheme() + "://" + url.host() + ":" + std::to_string(port);
}

// The places one host's fetches hold, of every page, and what its link brings them.
struct Host {
    std::string name;
    size_t heldInFront = 0, heldBehind = 0;
    std::vector<PageFetches::Lane*> lanes;   // of each page with fetches here: a few
    HostLink link;
    bool allSlow = false;   // at a weighing: every fetch under way came slowly

    bool hasRoomFor(bool inFront) const {
        // A page in front does not wait on the places of pages behind.
        return (inFront ? heldInFront : heldInFront + heldBehind) < link.places();
    }
};

}  // namespace

struct PageFetches::Fetch {
    Lane* lane = nullptr;
    std::string key;   // the page's name for it
    std::optional<foundation::Url> url;
    WebFetchCompletion done;
    bool inSight = false;
    uint64_t number = 0;   // the order asked, over the program
    std::shared_ptr<WebFetch> started;
    size_t runningAt = 0;   // where it stands among the fetches under way
    // A place of its host's (given while it brings next to nothing beside the others there) and
    // of its page's (given while it comes slowly, to another host's fetches).
    bool holdsHostPlace = false, holdsPagePlace = false;
    // The bytes it had brought at each weighing since it started: none before it starts (a page
    // of thousands of pictures asks for them at once).
    Weighings weighed;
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
            holdHostPlace(fetch, false);
            holdPagePlace(fetch, false);
            --lane.onTheWay;
            leaveRunning(fetch);
            // What it brought since it was last weighed counts for its host's link.
            lane.host->link.left(unweighedBytes(fetch, started->bytesReceived()));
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
        const double now = foundation::RunLoop::current().clock().now();
        fetch.weighed.add(now, 0);
        lane.host->link.started(now);
        if (!weighTimer_.isValid())
            weighTimer_ = foundation::RunLoop::current().addRepeatingTimer(kWeighSeconds, [this] { weigh(); });
        holdHostPlace(fetch, true);
        holdPagePlace(fetch, true);
        refresh(lane);
        PageFetches* page = lane.page;
        const std::string key = fetch.key;
        fetch.started = page->loader_->fetch(*fetch.url, [page, key](WebResponse* response, const std::string& error) {
            page->ended(key, response, error, false);
        });
    }

    // The fetch takes a place, or gives its place, on its host.
    static void holdHostPlace(Fetch& fetch, bool hold) {
        if (fetch.holdsHostPlace == hold) return;
        fetch.holdsHostPlace = hold;
        Lane& lane = *fetch.lane;
        size_t& host = lane.page->inFront_ ? lane.host->heldInFront : lane.host->heldBehind;
        for (size_t* held : {&lane.held, &host}) hold ? ++*held : --*held;
        refreshLanesOf(*lane.host);
    }

    // The fetch takes a place, or gives its place, on its page (nextToStart reads them).
    static void holdPagePlace(Fetch& fetch, bool hold) {
        if (fetch.holdsPagePlace == hold) return;
        fetch.holdsPagePlace = hold;
        hold ? ++fetch.lane->page->held_ : --fetch.lane->page->held_;
    }

    // What the fetch brought of `bytes` since it was last weighed; a loader that started over (a
    // redirect) counts from nothing again.
    static uint64_t unweighedBytes(const Fetch& fetch, uint64_t bytes) {
        return bytes >= fetch.weighed.last() ? bytes - fetch.weighed.last() : bytes;
    }

    void leaveRunning(Fetch& fetch) {
        Fetch* last = running_.back();
        last->runningAt = fetch.runningAt;
        running_[fetch.runningAt] = last;
        running_.pop_back();
        if (running_.empty()) weighTimer_.invalidate();
    }

    // Counts what one fetch under way brought since it was last weighed, for it and its host.
    static void count(Fetch& fetch, double now) {
        const uint64_t bytes = fetch.started->bytesReceived();
        fetch.lane->host->link.brought(unweighedBytes(fetch, bytes));
        if (bytes < fetch.weighed.last()) {
            fetch.weighed.clear();
            fetch.broughtSince.reset();
        }
        if (!fetch.broughtSince && bytes > 0) fetch.broughtSince = now;
        fetch.weighed.add(now, bytes);
    }

    // Weighs one fetch under way beside its host's others: it holds its page's place while it
    // brings at least the bar, and its host's unless it brings next to nothing while the others
    // bring. It is given up (why, else null) once, from its first byte, it brought less than the
    // floor over its stretch, and either its host's fetches together did too, or it brought next
    // to nothing of what they did: fetches that divide a slow but working link are not.
    static const char* judge(Fetch& fetch, double now) {
        const HostLink& link = fetch.lane->host->link;
        // Its host's others bring (at least the floor together), and it next to nothing of its share.
        const auto isStuck = [&](uint64_t brought, double seconds) {
            const auto together = link.over(seconds, now);
            const auto share = link.shareOver(seconds, now);
            return together && share && double(*together) >= kLowestBytesPerSecond * seconds &&
                   double(brought) < kStuckPartOfShare * *share;
        };
        // The silence before the first byte counts as coming slowly. Its host's place and the trial
        // of one more weigh it only a stretch after its first byte: the silence before it is the
        // loader's to bound, and what its head took of a shared link makes it look stuck, or one
        // more look as if it brought more.
        if (const auto lately = fetch.weighed.over(kStallSeconds, now)) {
            const bool slow = double(*lately) < kSlowBytesPerSecond * kStallSeconds;
            const bool flows = fetch.broughtSince && now - *fetch.broughtSince >= kStallSeconds;
            holdPagePlace(fetch, !slow);
            holdHostPlace(fetch, !(slow && flows && isStuck(*lately, kStallSeconds)));
            fetch.lane->host->allSlow &= slow && flows;
        } else {
            fetch.lane->host->allSlow = false;   // not weighed long enough to tell
        }
        // The floor counts from the first byte: the silence before it is the loader's to bound.
        if (!fetch.broughtSince || now - *fetch.broughtSince < kLowSpeedSeconds) return nullptr;
        const auto longer = fetch.weighed.over(kLowSpeedSeconds, now);
        const double floor = kLowestBytesPerSecond * kLowSpeedSeconds;
        if (!longer || double(*longer) >= floor) return nullptr;
        const auto together = link.over(kLowSpeedSeconds, now);
        if (!together || double(*together) < floor) return "its host's fetches together brought less than the floor";
        return isStuck(*longer, kLowSpeedSeconds) ? "it brought next to nothing while its host's others brought" : nullptr;
    }

    // Whether fetches of the host wait that its places keep from starting.
    static bool isWanted(const Host& host) {
        return std::any_of(host.lanes.begin(), host.lanes.end(), [&](const Lane* lane) {
            return !lane->waiting.empty() && !host.hasRoomFor(lane->page->inFront_);
        });
    }

    void weigh() {
        const double now = foundation::RunLoop::current().clock().now();
        for (Fetch* fetch : running_) count(*fetch, now);
        for (auto& [name, host] : hosts_) {
            host->link.weigh(now);
            host->allSlow = true;
        }
        std::vector<std::tuple<std::weak_ptr<bool>, PageFetches*, std::string, const char*>> givenUp;
        for (Fetch* fetch : running_)
            if (const char* why = judge(*fetch, now)) givenUp.emplace_back(fetch->lane->page->alive_, fetch->lane->page, fetch->key, why);
        for (auto& [name, host] : hosts_) {
            host->link.judgeTrial(now, host->link.onTheWay() > 0 && host->allSlow, isWanted(*host));
            refreshLanesOf(*host);
        }
        // A page told of one may go: the rest of it are not told.
        for (const auto& [alive, page, key, why] : givenUp)
            if (alive.lock()) page->giveUp(key, why);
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
    fetch(url.text(), url, inSight, std::move(done));
}

void PageFetches::fetch(const std::string& key, const foundation::Url& url, bool inSight, WebFetchCompletion done) {
    auto [it, added] = fetches_.try_emplace(key);
    if (!added) return;
    auto fetch = std::make_unique<Fetch>();
    fetch->key = key;
    fetch->url = url;
    fetch->done = std::move(done);
    fetch->inSight = inSight;
    it->second = std::move(fetch);
    FetchScheduler::shared().add(*this, *it->second);
}

void PageFetches::setInSight(const std::string& key, bool inSight) {
    if (auto it = fetches_.find(key); it != fetches_.end()) FetchScheduler::shared().setInSight(*it->second, inSight);
}

void PageFetches::cancel(const std::string& key) {
    auto it = fetches_.find(key);
    if (it == fetches_.end()) return;
    const std::unique_ptr<Fetch> fetch = std::move(it->second);
    fetches_.erase(it);
    auto& scheduler = FetchScheduler::shared();
    scheduler.remove(*fetch, true);
    scheduler.startWhatMay();
}

uint64_t PageFetches::bytesReceived(const std::string& key) const {
    const auto it = fetches_.find(key);
    return it != fetches_.end() && it->second->started ? it->second->started->bytesReceived() : 0;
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

void PageFetches::giveUp(const std::string& key, const char* why) {
    foundation::log::info("picture ", fetches_.at(key)->url->text(), " given up: ", why, " (", kLowestBytesPerSecond,
                          " bytes a second) over ", kLowSpeedSeconds, " s");
    ended(key, nullptr, "the answer came too slowly", true);
}

}  // namespace ui::web
