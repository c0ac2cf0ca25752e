/*
 * Versions each address's picture by the range of changes it stood in, so a Seen pinned to one
 * change number finds what stood then. Each set bumps the change count; a replaced version is
 * kept, indexed in replaced_, only while some pinned change falls in its range. Seen pins its
 * change when made and releases it when destroyed; the last release of a change frees what only it
 * kept.
 */
#include "web/DecodedPictures.h"

#include <algorithm>
#include <iterator>

namespace ui::web {

void DecodedPictures::set(const std::string& address, ImagePtr picture) {
    ImagePtr freed;   // let go of once the lock is
    std::lock_guard hold(lock_);
    auto it = pictures_.find(address);
    const bool shown = it != pictures_.end() && it->second.back().until == kLatest;
    // Shown: setting the same picture again is no change; not shown: clearing changes nothing.
    if (shown ? it->second.back().picture == picture : !picture) return;
    const uint64_t change = ++changes_;
    if (shown) {
        Version& before = it->second.back();
        before.until = change;
        // From 3 replaced at change 7: a drawing at 5 keeps it, while one at 7 sees the new
        // picture.
        if (isSeen(before.from, before.until)) {
            replaced_.emplace(before.from, address);
        } else {
            freed = std::move(before.picture);
            it->second.pop_back();
        }
    }
    if (picture) {
        if (it == pictures_.end()) it = pictures_.try_emplace(address).first;
        it->second.push_back({change, kLatest, std::move(picture)});
    }
    if (it != pictures_.end() && it->second.empty()) pictures_.erase(it);
}

bool DecodedPictures::isSeen(uint64_t from, uint64_t until) const {
    const auto first = seen_.lower_bound(from);
    return first != seen_.end() && first->first < until;
}

uint64_t DecodedPictures::see() const {
    std::lock_guard hold(lock_);
    ++seen_[changes_];
    return changes_;
}

void DecodedPictures::letGo(uint64_t change) const {
    std::vector<ImagePtr> freed;   // let go of once the lock is
    std::lock_guard hold(lock_);
    const auto it = seen_.find(change);
    if (it == seen_.end() || --it->second > 0) return;
    // What no other drawing sees stood from after the change the drawing before it saw.
    const uint64_t after = it == seen_.begin() ? 0 : std::prev(it)->first;
    seen_.erase(it);
    for (auto r = replaced_.upper_bound(after); r != replaced_.end() && r->first <= change;) {
        const auto at = pictures_.find(r->second);
        auto& versions = at->second;
        const auto version = std::find_if(versions.begin(), versions.end(), [&](const Version& v) { return v.from == r->first; });
        if (isSeen(version->from, version->until)) {
            ++r;
            continue;
        }
        freed.push_back(std::move(version->picture));
        versions.erase(version);
        if (versions.empty()) pictures_.erase(at);
        r = replaced_.erase(r);
    }
}

// pictures_ is declared before change_, so it is already set when see() runs.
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
    for (const Version& version : it->second)
        if (version.from <= change_ && change_ < version.until) return version.picture.get();
    return nullptr;
}

}  // namespace ui::web
