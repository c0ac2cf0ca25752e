// The pictures of one page that came, by address, for the drawings made of the page: each drawing
// sees those that had come when it was made and none that came after, and none is copied for it,
// so a layout of a page of thousands of pictures costs nothing for those that came before.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ui/Image.h"

namespace ui::web {

// Added to on one thread (the main one), read on any: the drawing worker draws from it while the
// page's pictures keep coming.
class ArrivedPictures {
public:
    // The picture that came for `address`; a second for one address is ignored.
    void add(const std::string& address, ImagePtr picture);
    // How many came so far: a drawing made now sees as many.
    size_t count() const;
    // The picture at `address` when it was among the first `seen` that came; else null.
    const Image* find(const std::string& address, size_t seen) const;

private:
    struct Arrival {
        ImagePtr picture;
        size_t order;
    };
    mutable std::mutex lock_;
    std::unordered_map<std::string, Arrival> pictures_;
};

}  // namespace ui::web
