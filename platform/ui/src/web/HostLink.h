// What one host's link brings for the fetches under way to it, of every page and of the image
// views together: fetches that share a link divide what it brings, so it is weighed where it is
// shared, not fetch by fetch. A host that brings too little is given up as one; a slow link keeps
// its few places, and more fetches start on it only while they bring more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ui::web {

// Bytes brought so far, as weighed at times: what came over the last seconds. Keeps weighings
// back to the floor's stretch (a few dozen).
class Weighings {
public:
    void add(double now, uint64_t total);
    // What came over the last `seconds`, once weighed that long; none before.
    std::optional<uint64_t> over(double seconds, double now) const;
    bool empty() const { return weighed_.empty(); }
    uint64_t last() const { return weighed_.empty() ? 0 : weighed_.back().second; }
    void clear() { weighed_.clear(); }

private:
    std::vector<std::pair<double, uint64_t>> weighed_;
};

// Main thread only, in the fetch scheduler.
class HostLink {
public:
    // A fetch to the host starts now.
    void started(double now);
    // A fetch left, having brought `bytes` since it was last weighed.
    void left(uint64_t bytes);
    // What a fetch under way brought since it was last weighed.
    void brought(uint64_t bytes) { brought_ += bytes; }
    // Weighs what the host's fetches brought together; after each of them was weighed.
    void weigh(double now);

    // What the host's fetches brought together over the last `seconds`, once weighed that long.
    std::optional<uint64_t> over(double seconds, double now) const { return weighed_.over(seconds, now); }
    // One fetch's share of what they brought over `seconds`: none until weighed that long.
    std::optional<double> shareOver(double seconds, double now) const;
    size_t onTheWay() const { return onTheWay_; }

    // How many of its fetches may hold a place at once: a browser's six, one more while it is
    // tried, and those that paid.
    size_t places() const;
    // At a weighing. With its places full and fetches waiting, when every fetch under way comes
    // slowly (`allSlow`), one more is tried: it keeps its place if the host then brings more, else
    // the link is full and no more are tried while the host has fetches. A trial is judged a
    // stall's stretch after it began.
    void judgeTrial(double now, bool allSlow, bool wanting);

private:
    struct Trial {
        double since = 0;
        uint64_t broughtBefore = 0;   // over a stall's stretch
        size_t onTheWayBefore = 0;
    };

    size_t onTheWay_ = 0;
    uint64_t brought_ = 0;   // by its fetches, those that ended included
    Weighings weighed_;
    size_t paid_ = 0;        // places added by trials that brought more
    std::optional<Trial> trial_;
    bool full_ = false;
};

}  // namespace ui::web
