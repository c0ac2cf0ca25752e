#include "footprint/MapLeftovers.h"

#include <algorithm>

#include <foundation/RunLoop.h>

#include "MapViewSrc/QXMapViewManager.h"
#include "footprint/SliceTime.h"

namespace footprint {
namespace {

// The last `count` of `list`.
template <class Model>
std::vector<std::shared_ptr<Model>> lastOf(const std::vector<std::shared_ptr<Model>>& list, size_t count) {
    return {list.end() - ptrdiff_t(std::min(count, list.size())), list.end()};
}

}  // namespace

void MapLeftovers::add(std::vector<SharedPlace> places) {
    if (!places.empty()) places_.push_back(std::move(places));
}

void MapLeftovers::add(PlacesReading reading) {
    if (!reading.holdsNothing()) readings_.push_back(std::move(reading));
}

size_t MapLeftovers::letGoOf(size_t count) {
    size_t gone = 0;
    if (map_ && count > 0) {
        // The lines of a map on screen all at once: its line layer draws every line still listed
        // again after any of them goes, and the frames between slices drew a hundred thousand
        // each. A map off screen draws nothing: its lines go a slice at a time, from the newest.
        if (map_->window()) {
            gone += map_->overlays().size();
            if (gone > 0) map_->removeOverlays(map_->overlays());
        } else if (const std::vector lines = lastOf(map_->overlays(), count); !lines.empty()) {
            map_->removeOverlays(lines);
            gone += lines.size();
        }
        // A removed pin's deselection may take the open callout off the list meanwhile.
        if (const std::vector pins = lastOf(map_->annotations(), count - std::min(count, gone)); !pins.empty()) {
            map_->removeAnnotations(pins);
            gone += pins.size();
        }
        if (map_->annotations().empty() && map_->overlays().empty()) map_.reset();
    }
    while (gone < count && !places_.empty()) {
        std::vector<SharedPlace>& pile = places_.back();
        const size_t taken = std::min(count - gone, pile.size());
        pile.erase(pile.end() - ptrdiff_t(taken), pile.end());
        gone += taken;
        if (pile.empty()) places_.pop_back();
    }
    while (gone < count && !readings_.empty()) {
        gone += readings_.back().drop(count - gone);
        if (readings_.back().holdsNothing()) readings_.pop_back();
    }
    return gone;
}

void MapLeftovers::letGoOverTheRefreshesAfter(MapLeftovers leftovers, size_t batch,
                                              std::shared_ptr<const foundation::Clock> clock) {
    if (leftovers.empty() || !foundation::RunLoop::hasMain()) return;
    auto held = std::make_shared<MapLeftovers>(std::move(leftovers));
    foundation::RunLoop::main().postDelayed(sdk::QXMapViewManager::kDisplayRefreshSeconds, [held, batch, clock] {
        const SliceTime slice(clock);
        do held->letGoOf(batch);
        while (!held->empty() && !slice.isSpent());
        letGoOverTheRefreshesAfter(std::move(*held), batch, clock);
    });
}

}  // namespace footprint
