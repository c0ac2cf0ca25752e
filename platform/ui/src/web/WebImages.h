// The images of one page: fetched once each through the page's loader,
// decoded on arrival and kept for as long as the page is shown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <foundation/Url.h>

#include "ui/Image.h"
#include "ui/WebLoader.h"

namespace ui::web {

// Main thread only. Only http and https addresses are fetched; an image that
// fails to arrive or to decode stays absent (the page keeps its room for it
// when its size was given).
class WebImages {
public:
    // `arrived` runs after each image that came (decoded or not: a broken one shows its text).
    WebImages(std::shared_ptr<WebLoader> loader, std::function<void()> arrived)
        : loader_(std::move(loader)), arrived_(std::move(arrived)) {}
    ~WebImages();
    WebImages(const WebImages&) = delete;
    WebImages& operator=(const WebImages&) = delete;

    // Starts fetching the image unless it is known already.
    void request(const foundation::Url& url);
    // The decoded image, or nullptr while it is missing.
    const Image* find(const foundation::Url& url) const;
    // True once the image failed to come or to decode.
    bool isBroken(const foundation::Url& url) const;

private:
    struct Entry {
        std::shared_ptr<WebFetch> fetch;
        ImagePtr image;
        bool ended = false;
    };
    std::shared_ptr<WebLoader> loader_;
    std::function<void()> arrived_;
    std::map<std::string, Entry> entries_;
    // Completions check it: one that outlives the page does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
