/*
 * Keeps each address's first picture with its arrival rank, so a reader holding an earlier count
 * ignores later arrivals.
 */
#include "web/ArrivedPictures.h"

namespace ui::web {

void ArrivedPictures::add(const std::string& address, ImagePtr picture) {
    std::lock_guard hold(lock_);
    pictures_.try_emplace(address, Arrival{std::move(picture), pictures_.size()});
}

size_t ArrivedPictures::count() const {
    std::lock_guard hold(lock_);
    return pictures_.size();
}

const Image* ArrivedPictures::find(const std::string& address, size_t seen) const {
    std::lock_guard hold(lock_);
    const auto it = pictures_.find(address);
    // Ranks start at zero: with seen 3, ranks 0 to 2 are found, and rank 3 is not.
    return it != pictures_.end() && it->second.order < seen ? it->second.picture.get() : nullptr;
}

}  // namespace ui::web
