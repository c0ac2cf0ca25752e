// The decoded pictures of one page, by address, for the drawings made of the page: each drawing
// sees them as they stood when it was made, whatever comes, is decoded again or is given back
// after, and none is copied for it, so a layout or a new drawing of a page of thousands of
// pictures costs nothing for those that did not change. A picture given back goes once no drawing
// that saw it is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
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
    // A picture of one address from one change on.
    struct Since {
        uint64_t change;
        ImagePtr picture;
    };
    uint64_t see() const;
    void letGo(uint64_t change) const;
    // Lets go of the pictures no drawing can see any more. Those let go of land in `freed`, to be
    // freed once the lock is let go.
    void forgetUnseen(std::vector<ImagePtr>& freed) const;

    mutable std::mutex lock_;
    uint64_t changes_ = 0;
    // By address, oldest first: one, but for pictures replaced since a drawing still looking.
    mutable std::unordered_map<std::string, std::vector<Since>> pictures_;
    // The addresses whose oldest picture was replaced, by the change that replaced it, in order.
    mutable std::deque<std::pair<uint64_t, std::string>> replaced_;
    // The changes drawings see, with how many see each.
    mutable std::map<uint64_t, size_t> seen_;
};

}  // namespace ui::web
