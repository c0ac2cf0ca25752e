/*
 * A process-wide image cache keyed by string; it holds at most kCapacity images and drops the one
 * added longest ago first.
 */
#include "shell/ImageCache.h"


namespace shell {

ImageCache& ImageCache::sharedImageCache() {
    static ImageCache* const cache = new ImageCache;   // kept to the end, like the images it holds
    return *cache;
}

void ImageCache::addImage(ui::ImagePtr image, const std::string& key) {
    if (images_.size() >= kCapacity) {
        images_.erase(addedOrder_.front());
        addedOrder_.pop_front();
    }
    if (!image || key.empty()) return;
    // Re-adding a key moves it to the newest place in the eviction order.
    if (images_.contains(key)) addedOrder_.remove(key);
    images_[key] = std::move(image);
    addedOrder_.push_back(key);
}

ui::ImagePtr ImageCache::readKey(const std::string& key) const {
    const auto found = images_.find(key);
    return found == images_.end() ? nullptr : found->second;
}

}  // namespace shell
