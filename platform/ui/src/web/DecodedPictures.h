// The decoded pictures of one page, by address, for the drawings made of the page: each drawing
// sees them as they stood when it was made, whatever comes, is decoded again or is given back
// after, and none is copied for it, so a layout or a new drawing of a page of thousands of
// pictures costs nothing for those that did not change. A picture decoded again or given back
// goes as soon as no drawing that saw it is left.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/Image.h"

namespace ui::web {

// Changed on one thread (the main one), read on any: the drawing worker draws from it while the
// page's pictures keep changing.
class DecodedPictures {
public:
    // The picture at `address` from now on, in place of the one before; null: none.
    void set(const std::string& address, ImagePtr picture);

    // The pictures as they stand now, for a drawing to look at until it lets go of them: what
    // changes after is not seen through it.
    class Seen {
    public:
        // Null `pictures`: none are seen.
        explicit Seen(std::shared_ptr<const DecodedPictures> pictures);
        ~Seen();
        Seen(const Seen&) = delete;
        Seen& operator=(const Seen&) = delete;

        // The picture at `address` as it stood; null when there was none.
        const Image* find(const std::string& address) const;

    private:
        const std::shared_ptr<const DecodedPictures> pictures_;
        const uint64_t change_;
    };

private:
    // A picture of one address, shown from one change until another (the next picture there, or
    // none).
    struct Version {
        uint64_t from, until;
        ImagePtr picture;
    };
    static constexpr uint64_t kLatest = UINT64_MAX;   // the `until` of a picture not replaced

    uint64_t see() const;
    void letGo(uint64_t change) const;
    // Whether a drawing sees what stood from `from` until `until`. Under the lock.
    bool isSeen(uint64_t from, uint64_t until) const;

    mutable std::mutex lock_;
    uint64_t changes_ = 0;
    // By address: its picture now, last, after those replaced that a drawing still sees.
    mutable std::unordered_map<std::string, std::vector<Version>> pictures_;
    // The addresses of the pictures replaced that a drawing still sees, by where they stood from.
    mutable std::multimap<uint64_t, std::string> replaced_;
    // The changes drawings see, with how many see each.
    mutable std::map<uint64_t, size_t> seen_;
};

}  // namespace ui::web
