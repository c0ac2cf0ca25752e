/*
 * Draws a page's picture through the pictures held when the drawing was made; each drawing takes
 * its generation from one process-wide counter.
 */
#include "web/PageDrawing.h"

#include <atomic>
#include <string>

#include <foundation/Url.h>

namespace ui::web {
namespace {

// Pre-increment on a shared atomic: the first drawing gets 1, and no two calls on any thread share
// a value.
uint64_t nextGeneration() {
    static std::atomic<uint64_t> generation{0};
    return ++generation;
}

std::string addressOf(const std::string& text) {
    const auto url = foundation::Url::parse(text);
    return url ? url->text() : std::string();
}

}  // namespace

PageDrawing::PageDrawing(std::shared_ptr<const PagePicture> picture, std::shared_ptr<const DecodedPictures> pictures,
                         bool plain)
    : picture_(std::move(picture)), seen_(std::move(pictures)), generation_(nextGeneration()), plain_(plain) {}

bool PageDrawing::draw(cairo_t* cr, const Rect& area, const std::function<bool()>& stopped, Form form) const {
    return picture_->draw(
        cr, area,
        [this](const std::string& text) -> const Image* {
            const Image* picture = seen_.find(text);
            // The name is tried as given first, then as Url writes the parsed address; a name that
            // does not parse falls back to the empty name.
            return picture ? picture : seen_.find(addressOf(text));
        },
        stopped, form);
}

}  // namespace ui::web
