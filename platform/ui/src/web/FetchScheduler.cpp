#include "web/FetchScheduler.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <deque>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace ui::web {

// How often the fetches under way are weighed against the floor.
constexpr double kWeighSeconds = 0.5;

struct PageFetches::Fetch {
    PageFetches* page = nullptr;
    std::optional<foundation::Url> url;
    std::string host;   // scheme, host and port: what a connection is kept for
    WebFetchCompletion done;
    bool inSight = false;
    uint64_t number = 0;   // the order asked, over the program
    std::shared_ptr<WebFetch> started;
    bool moving = false;   // started, and holding a place
    // The bytes it had brought at each weighing since it started, back to kLowSpeedSeconds ago.
    std::deque<std::pair<double, uint64_t>> weighed;
};

namespace {

std::string hostOf(const foundation::Url& url) {
    const uint16_t port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
    return url.scheme() + "://" + url.host() + ":" + std::to_string(port);
}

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

// The one scheduler of the program's pages. Main thread only.
class FetchScheduler {
public:
    static FetchScheduler& shared() {
        static FetchScheduler* scheduler = new FetchScheduler;
        return *scheduler;
    }

    void add(PageFetches::Fetch& fetch) {
        fetch.number = ++asked_;
        waiting_.insert(keyOf(fetch));
        startWhatMay();
    }

    void setInSight(PageFetches::Fetch& fetch, bool inSight) {
        if (fetch.inSight == inSight) return;
        if (fetch.started) {
            fetch.inSight = inSight;
            return;
        }
        waiting_.erase(keyOf(fetch));
        fetch.inSight = inSight;
        waiting_.insert(keyOf(fetch));
        startWhatMay();
    }

    // The fetch leaves: it ended (its completion is the caller's to run), or is given up or
    // cancelled (`cancel`: its loader is told, so its completion never runs).
    void remove(PageFetches::Fetch& fetch, bool cancel) {
        if (!fetch.started) {
            waiting_.erase(keyOf(fetch));
            return;
        }
        const std::shared_ptr<WebFetch> started = std::move(fetch.started);
        release(fetch);
        std::erase(running_, &fetch);
        if (running_.empty()) weighTimer_.invalidate();
        if (cancel) started->cancel();
    }

    // Starts the fetches that wait, in their order, while their hosts and pages have room.
    void startWhatMay() {
        if (starting_) return;   // a loader's fetch() does not call back, but be sure
        starting_ = true;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            PageFetches::Fetch& fetch = *std::get<2>(*it);
            PageFetches& page = *fetch.page;
            if (movingTo_[fetch.host] >= kMostMovingFetchesPerHost || page.moving_ >= kMostMovingFetchesPerPage ||
                (page.mayStart_ && !page.mayStart_())) {
                ++it;
                continue;
            }
            it = waiting_.erase(it);
            start(fetch);
        }
        starting_ = false;
    }

private:
    using Key = std::tuple<bool, uint64_t, PageFetches::Fetch*>;   // later ones after those in sight
    static Key keyOf(const PageFetches::Fetch& fetch) {
        return {!fetch.inSight, fetch.number, const_cast<PageFetches::Fetch*>(&fetch)};
    }

    void start(PageFetches::Fetch& fetch) {
        fetch.moving = true;
        ++movingTo_[fetch.host];
        ++fetch.page->moving_;
        running_.push_back(&fetch);
        fetch.weighed.emplace_back(foundation::RunLoop::current().clock().now(), 0);
        if (!weighTimer_.isValid())
            weighTimer_ = foundation::RunLoop::current().addRepeatingTimer(kWeighSeconds, [this] { weigh(); });
        PageFetches* page = fetch.page;
        const std::string key = fetch.url->text();
        fetch.started = page->loader_->fetch(*fetch.url, [page, key](WebResponse* response, const std::string& error) {
            page->ended(key, response, error, false);
        });
    }

    // The fetch no longer holds a place.
    void release(PageFetches::Fetch& fetch) {
        if (!fetch.moving) return;
        fetch.moving = false;
        if (--movingTo_[fetch.host] == 0) movingTo_.erase(fetch.host);
        --fetch.page->moving_;
    }

    void weigh() {
        const double now = foundation::RunLoop::current().clock().now();
        std::vector<std::tuple<std::weak_ptr<bool>, PageFetches*, std::string>> givenUp;
        for (PageFetches::Fetch* fetch : running_) {
            auto& weighed = fetch->weighed;
            const uint64_t bytes = fetch->started->bytesReceived();
            // A loader that started over (a redirect) counts from nothing again.
            if (!weighed.empty() && bytes < weighed.back().second) weighed.clear();
            weighed.emplace_back(now, bytes);
            while (weighed.size() > 2 && now - weighed[1].first >= kLowSpeedSeconds) weighed.pop_front();
            const auto lately = broughtOver(*fetch, kStallSeconds, now);
            if (fetch->moving && lately && double(*lately) < kLowestBytesPerSecond * kStallSeconds) release(*fetch);
            const auto longer = broughtOver(*fetch, kLowSpeedSeconds, now);
            if (longer && double(*longer) < kLowestBytesPerSecond * kLowSpeedSeconds)
                givenUp.emplace_back(fetch->page->alive_, fetch->page, fetch->url->text());
        }
        // A page told of one may go: the rest of it are not told.
        for (const auto& [alive, page, key] : givenUp)
            if (alive.lock()) page->giveUp(key);
        startWhatMay();
    }

    std::set<Key> waiting_;
    std::vector<PageFetches::Fetch*> running_;
    std::map<std::string, size_t> movingTo_;   // by host
    uint64_t asked_ = 0;
    bool starting_ = false;
    foundation::Timer weighTimer_;
};

PageFetches::PageFetches(std::shared_ptr<WebLoader> loader, std::function<bool()> mayStart)
    : loader_(std::move(loader)), mayStart_(std::move(mayStart)) {}

PageFetches::~PageFetches() {
    auto& scheduler = FetchScheduler::shared();
    for (auto& [key, fetch] : fetches_) scheduler.remove(*fetch, true);
    fetches_.clear();
    scheduler.startWhatMay();
}

void PageFetches::fetch(const foundation::Url& url, bool inSight, WebFetchCompletion done) {
    auto [it, added] = fetches_.try_emplace(url.text());
    if (!added) return;
    auto fetch = std::make_unique<Fetch>();
    fetch->page = this;
    fetch->url = url;
    fetch->host = hostOf(url);
    fetch->done = std::move(done);
    fetch->inSight = inSight;
    it->second = std::move(fetch);
    FetchScheduler::shared().add(*it->second);
}

void PageFetches::setInSight(const std::string& url, bool inSight) {
    if (auto it = fetches_.find(url); it != fetches_.end()) FetchScheduler::shared().setInSight(*it->second, inSight);
}

void PageFetches::resume() { FetchScheduler::shared().startWhatMay(); }

void PageFetches::ended(const std::string& key, WebResponse* response, const std::string& error, bool givenUp) {
    auto it = fetches_.find(key);
    if (it == fetches_.end()) return;
    std::unique_ptr<Fetch> fetch = std::move(it->second);
    fetches_.erase(it);
    auto& scheduler = FetchScheduler::shared();
    scheduler.remove(*fetch, givenUp);
    scheduler.startWhatMay();
    // Last: the page may go with what it is told.
    if (auto done = std::move(fetch->done)) done(response, error);
}

void PageFetches::giveUp(const std::string& key) {
    foundation::log::info("web view: ", key, " given up: it brought less than ", kLowestBytesPerSecond,
                          " bytes a second over ", kLowSpeedSeconds, " s");
    ended(key, nullptr, "the answer came too slowly", true);
}

}  // namespace ui::web
