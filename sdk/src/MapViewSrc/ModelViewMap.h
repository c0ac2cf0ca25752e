// The views a map view made for its models (annotations, overlays), by model. Every frame the map
// view walks its list of models in order and asks for each one's view: the view found at each
// place of the list is remembered, so frames after one that changed nothing find thousands of
// views without hashing. A view replaced or taken away between walks strikes out the places
// remembered for its model before the next walk (the others stay where they are: places taken off
// the map a slice at a time leave the rest found without hashing); one replaced or taken away
// during a walk forgets all that walk found. A view added for a model that had none keeps what was
// remembered, so a pass after thousands of places came on the map hashes only the newcomers.
// Views change only through operator[], erase and clear.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sdk {

// Main thread only. `Hash` is for tests that count the lookups.
template <class Model, class View, class Hash = std::hash<const Model*>>
class ModelViewMap {
public:
    using Map = std::unordered_map<const Model*, std::shared_ptr<View>, Hash>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    iterator find(const Model* model) { return map_.find(model); }
    const_iterator find(const Model* model) const { return map_.find(model); }
    bool empty() const { return map_.empty(); }
    size_t size() const { return map_.size(); }
    // Views replaced or taken away, ever: while it stands still, every view seen is still here.
    uint64_t changes() const { return changes_; }

    // The slot of a model's view, made empty if it has none. A slot that was there is taken as a
    // change (the caller may put another view in it); a new one is not (no pass remembered it).
    std::shared_ptr<View>& operator[](const Model* model) {
        const auto [it, made] = map_.try_emplace(model);
        if (!made) forget(model);
        return it->second;
    }
    iterator erase(iterator it) {
        forget(it->first);
        return map_.erase(it);
    }
    void clear() {
        ++changes_;
        remembered_.clear();
        forgotten_.clear();
        map_.clear();
    }

    // A walk of the list of models begins; `inOrder` then gives each one's view. A walk that
    // begins past the first `skipped` models (which it knows unchanged) keeps what was
    // remembered of them.
    void beginPass(size_t skipped = 0) {
        strikeForgotten();
        changesAtPass_ = changes_;
        order_.resize(0);
        if (skipped > 0 && changes_ == changesRemembered_ && skipped <= remembered_.size())
            order_.assign(remembered_.begin(), remembered_.begin() + ptrdiff_t(skipped));
    }
    // A model's slot in the map (null when it has none) and the view in it (null when none).
    struct Found {
        std::shared_ptr<View>* slot;
        View* view;
    };
    // What the map holds for the model at `index` of the list. Within a pass, indices come in
    // order from 0 up.
    Found inOrder(size_t index, const Model* model) {
        if (changes_ == changesRemembered_ && index < remembered_.size() &&
            remembered_[index].model == model) {
            const Place place = remembered_[index];
            remember(index, place);
            return place.found;
        }
        const auto it = map_.find(model);
        if (it == map_.end()) {
            // Not remembered: the view a pass may add for it comes without a change.
            remember(index, kNowhere);
            return kNowhere.found;
        }
        const Place place{model, Found{&it->second, it->second.get()}};
        remember(index, place);
        return place.found;
    }
    // The walk has ended: what it found serves the next one if nothing changed meanwhile.
    void endPass() {
        if (changes_ != changesAtPass_) {
            remembered_.clear();
            forgotten_.clear();
            return;
        }
        remembered_.swap(order_);
        changesRemembered_ = changes_;
    }

private:
    struct Place {
        const Model* model;
        Found found;
    };
    // A place no model matches.
    static constexpr Place kNowhere{nullptr, {nullptr, nullptr}};
    // A view replaced or taken away: its model's places are struck out of what was remembered
    // before a walk uses it. Past as many as were remembered, a walk that looks all up is cheaper.
    void forget(const Model* model) {
        ++changes_;
        if (remembered_.empty()) return;
        if (forgotten_.size() >= remembered_.size()) {
            remembered_.clear();
            forgotten_.clear();
            return;
        }
        forgotten_.push_back(model);
    }
    // Between walks every change went through forget: striking out its models' places leaves
    // the rest true.
    void strikeForgotten() {
        if (changes_ != changesRemembered_ && !remembered_.empty()) {
            const std::less<const Model*> order;   // a total order of pointers
            std::sort(forgotten_.begin(), forgotten_.end(), order);
            for (Place& place : remembered_)
                if (std::binary_search(forgotten_.begin(), forgotten_.end(), place.model, order)) place = kNowhere;
            changesRemembered_ = changes_;
        }
        forgotten_.clear();
    }
    void remember(size_t index, const Place& place) {
        if (order_.size() <= index) order_.resize(index + 1, kNowhere);
        order_[index] = place;
    }

    Map map_;
    uint64_t changes_ = 0;
    uint64_t changesAtPass_ = 0;
    uint64_t changesRemembered_ = 0;
    std::vector<Place> order_;
    std::vector<Place> remembered_;
    std::vector<const Model*> forgotten_;   // since what is remembered was walked
};

}  // namespace sdk
