#include "web/PageDrawing.h"

#include <atomic>
#include <string>

#include <foundation/Url.h>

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

PageDrawing::PageDrawing(PagePicture picture, std::shared_ptr<const ArrivedPictures> pictures)
    : picture_(std::move(picture)),
      pictures_(std::move(pictures)),
      picturesSeen_(pictures_ ? pictures_->count() : 0),
      generation_(nextGeneration()) {}

bool PageDrawing::draw(cairo_t* cr, const Rect& area, const std::function<bool()>& stopped, Form form) const {
    return picture_.draw(
        cr, area,
        [this](const std::string& text) -> const Image* {
            if (!pictures_) return nullptr;
            const Image* picture = pictures_->find(text, picturesSeen_);
            return picture ? picture : pictures_->find(addressOf(text), picturesSeen_);
        },
        stopped, form);
}

}  // namespace ui::web
