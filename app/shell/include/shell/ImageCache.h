// A small process-wide memory cache of decoded images by key, filled by the image view for the
// pictures of one image type.
#pragma once

#include <list>
#include <map>
#include <string>

#include "ui/Image.h"

namespace shell {

// The one instance lives for the process; main thread only.
class ImageCache {
public:
    static constexpr size_t kCapacity = 31;

    static ImageCache& sharedImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // When the cache is full, the entry added longest ago goes first; then the image is stored
    // under the key (replacing one under the same key) when both are given.
    void addImage(ui::ImagePtr image, const std::string& key);
    // Nullptr when nothing is stored under the key.
    ui::ImagePtr readKey(const std::string& key) const;

private:
    ImageCache() = default;

    std::map<std::string, ui::ImagePtr> images_;
    std::list<std::string> addedOrder_;   // oldest first
};

}  // namespace shell
