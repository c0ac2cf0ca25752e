#include "ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "draw/PangoText.h"

namespace ui {
namespace {

// Measures on a 1x1 surface that lives as long as the process.
class PangoTextMeasurer final : public TextMeasurer {
public:
    PangoTextMeasurer() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(surface_);
        pango_text::prepareContext(cr_);
    }
    ~PangoTextMeasurer() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const override {
        if (utf8.empty()) return {0, 0};
        PangoLayout* layout = pango_text::makeLayout(cr_, utf8, font, request, TextAlignment::Left);
        Size s = pango_text::layoutSize(layout);
        g_object_unref(layout);
        if (request.maxWidth > 0) s.width = std::min(s.width, std::ceil(request.maxWidth));
        return s;
    }
    double lineHeight(const Font& font) const override {
        PangoLayout* layout = pango_text::makeLayout(cr_, "Ag", font, {}, TextAlignment::Left);
        const Size s = pango_text::layoutSize(layout);
        g_object_unref(layout);
        return s.height;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

std::shared_ptr<const TextMeasurer>& installed() {
    static std::shared_ptr<const TextMeasurer> measurer;
    return measurer;
}

// Length of the UTF-8 sequence that starts with `lead`; stray bytes count as one.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

const TextMeasurer& TextMeasurer::current() {
    if (!installed()) installed() = pango();
    return *installed();
}

std::shared_ptr<const TextMeasurer> TextMeasurer::setCurrent(std::shared_ptr<const TextMeasurer> measurer) {
    auto old = installed();
    installed() = std::move(measurer);
    return old;
}

std::shared_ptr<const TextMeasurer> TextMeasurer::pango() {
    static const auto measurer = std::make_shared<const PangoTextMeasurer>();
    return measurer;
}

std::shared_ptr<const TextMeasurer> TextMeasurer::fixed() {
    static const auto measurer = std::make_shared<const FixedTextMeasurer>();
    return measurer;
}

Size FixedTextMeasurer::measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const {
    if (utf8.empty()) return {0, 0};
    const double size = font.pointSize();
    const bool bounded = request.maxWidth > 0;
    int lines = 1;
    double lineWidth = 0, widest = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t n = std::min(sequenceLength(lead), utf8.size() - i);
        i += n;
        if (lead == '\n') {
            widest = std::max(widest, lineWidth);
            lineWidth = 0;
            ++lines;
            continue;
        }
        const double advance = n == 1 ? size / 2 : size;
        if (bounded && lineWidth > 0 && lineWidth + advance > request.maxWidth) {
            widest = std::max(widest, lineWidth);
            lineWidth = 0;
            ++lines;
        }
        lineWidth += advance;
    }
    widest = std::max(widest, lineWidth);
    if (request.maxLines > 0) lines = std::min(lines, request.maxLines);
    if (bounded) widest = std::min(widest, request.maxWidth);
    return {widest, lines * lineHeight(font)};
}

}  // namespace ui
