#include "web/WebImages.h"

#include <span>

namespace ui::web {

WebImages::~WebImages() {
    for (auto& [url, entry] : entries_)
        if (entry.fetch) entry.fetch->cancel();
}

void WebImages::request(const foundation::Url& url) {
    if (!loader_ || (url.scheme() != "http" && url.scheme() != "https")) return;
    auto [it, added] = entries_.try_emplace(url.text());
    if (!added) return;
    std::weak_ptr<bool> alive = alive_;
    const std::string key = url.text();
    it->second.fetch = loader_->fetch(url, [this, alive, key](const WebResponse* response, const std::string&) {
        if (!alive.lock()) return;
        Entry& entry = entries_[key];
        entry.fetch.reset();
        entry.ended = true;
        if (response && response->statusCode >= 200 && response->statusCode <= 299) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(response->body.data());
            entry.image = Image::fromBytes(std::span(bytes, response->body.size()));
        }
        if (arrived_) arrived_();
    });
}

bool WebImages::isBroken(const foundation::Url& url) const {
    auto it = entries_.find(url.text());
    return it != entries_.end() && it->second.ended && !it->second.image;
}

const Image* WebImages::find(const foundation::Url& url) const {
    auto it = entries_.find(url.text());
    return it == entries_.end() ? nullptr : it->second.image.get();
}

}  // namespace ui::web
