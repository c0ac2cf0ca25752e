#include "web/DecodedPictures.h"

namespace ui::web {

void DecodedPictures::set(const std::string& address, ImagePtr picture) {
    std::vector<ImagePtr> freed;
    std::lock_guard hold(lock_);
    auto& versions = pictures_[address];
    if (!versions.empty() && versions.back().picture == picture) return;
    if (versions.empty() && !picture) {
        pictures_.erase(address);
        return;
    }
    versions.push_back({++changes_, std::move(picture)});
    if (versions.size() > 1) replaced_.emplace_back(changes_, address);
    forgetUnseen(freed);
}

uint64_t DecodedPictures::see() const {
    std::lock_guard hold(lock_);
    ++seen_[changes_];
    return changes_;
}

void DecodedPictures::letGo(uint64_t change) const {
    std::vector<ImagePtr> freed;
    std::lock_guard hold(lock_);
    if (const auto it = seen_.find(change); it != seen_.end() && --it->second == 0) seen_.erase(it);
    forgetUnseen(freed);
}

void DecodedPictures::forgetUnseen(std::vector<ImagePtr>& freed) const {
    // The oldest drawing sees the latest picture of each address replaced at or before its change.
    const uint64_t oldestSeen = seen_.empty() ? changes_ : seen_.begin()->first;
    while (!replaced_.empty() && replaced_.front().first <= oldestSeen) {
        const auto it = pictures_.find(replaced_.front().second);
        replaced_.pop_front();
        auto& versions = it->second;
        freed.push_back(std::move(versions.front().picture));
        versions.erase(versions.begin());
        if (versions.size() == 1 && !versions.front().picture) pictures_.erase(it);
    }
}

DecodedPictures::Seen::Seen(std::shared_ptr<const DecodedPictures> pictures)
    : pictures_(std::move(pictures)), change_(pictures_ ? pictures_->see() : 0) {}

DecodedPictures::Seen::~Seen() {
    if (pictures_) pictures_->letGo(change_);
}

const Image* DecodedPictures::Seen::find(const std::string& address) const {
    if (!pictures_) return nullptr;
    std::lock_guard hold(pictures_->lock_);
    const auto it = pictures_->pictures_.find(address);
    if (it == pictures_->pictures_.end()) return nullptr;
    for (auto version = it->second.rbegin(); version != it->second.rend(); ++version)
        if (version->change <= change_) return version->picture.get();
    return nullptr;
}

}  // namespace ui::web
