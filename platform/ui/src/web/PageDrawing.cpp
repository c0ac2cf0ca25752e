#include "web/PageDrawing.h"

#include <atomic>

namespace ui::web {
namespace {

uint64_t nextGeneration() {
    static std::atomic<uint64_t> generation{0};
    return ++generation;
}

std::string addressOf(const std::string& text) {
    const auto url = foundation::Url::parse(text);
    return url ? url->text() : std::string();
}

}  // namespace

PageDrawing::PageDrawing(std::shared_ptr<const PagePicture> picture, const std::vector<std::string>& images,
                         const ImageFound& found, bool plain)
    : picture_(std::move(picture)), generation_(nextGeneration()), plain_(plain) {
    for (const std::string& text : images) {
        const auto url = foundation::Url::parse(text);
        const Image* image = url && found ? found(*url) : nullptr;
        // A reference of its own: the page's images may let theirs go while this is drawn.
        if (image) images_.emplace(url->text(), Image::adopt(cairo_surface_reference(image->surface()), image->scale()));
    }
}

bool PageDrawing::draw(cairo_t* cr, const Rect& area, const std::function<bool()>& stopped, Form form) const {
    return picture_->draw(
        cr, area,
        [this](const std::string& text) -> const Image* {
            const auto it = images_.find(addressOf(text));
            return it == images_.end() ? nullptr : it->second.get();
        },
        stopped, form);
}

}  // namespace ui::web
