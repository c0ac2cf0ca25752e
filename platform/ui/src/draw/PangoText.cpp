#include "draw/PangoText.h"

#include <cmath>
#include <string>

namespace ui::pango_text {

void prepareContext(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

namespace {

// Pango limits lines per paragraph, and only when it ellipsizes; a label's limit is for its whole
// text. Past it, the text ends after the last line allowed (with an ellipsis when it truncates).
void keepWholeTextWithinLines(PangoLayout* layout, std::string_view utf8, int maxLines, bool ellipsis) {
    if (pango_layout_get_line_count(layout) <= maxLines) return;
    const PangoLayoutLine* last = pango_layout_get_line_readonly(layout, maxLines - 1);
    std::string kept(utf8.substr(0, size_t(last->start_index + last->length)));
    for (int attempt = 0; attempt < 16; ++attempt) {
        while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
        const std::string shown = ellipsis ? kept + "\u2026" : kept;
        pango_layout_set_text(layout, shown.data(), int(shown.size()));
        if (pango_layout_get_line_count(layout) <= maxLines || kept.empty()) return;
        // The ellipsis made the last line wrap: give up one more character for it.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
        if (!kept.empty()) kept.pop_back();
    }
}

}  // namespace

PangoLayout* makeLayout(cairo_t* cr, std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                        TextAlignment alignment) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* pc = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    pango_cairo_context_set_font_options(pc, options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.drawingFamilies().c_str());
    pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    if (request.maxWidth > 0) {
        pango_layout_set_width(layout, int(std::lround(request.maxWidth * PANGO_SCALE)));
        pango_layout_set_wrap(layout, request.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                    : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        switch (request.lineBreak) {
            case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
            case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
            case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
            default: break;
        }
        // Without a line limit the text wraps freely: Pango would otherwise cut every
        // paragraph to one ellipsized line.
        if (request.maxLines > 0) {
            pango_layout_set_ellipsize(layout, ellipsize);
            pango_layout_set_height(layout, -request.maxLines);
            keepWholeTextWithinLines(layout, utf8, request.maxLines, ellipsize != PANGO_ELLIPSIZE_NONE);
        }
    }
    switch (alignment) {
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

Size layoutSize(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {std::ceil(double(logical.width) / PANGO_SCALE), std::ceil(double(logical.height) / PANGO_SCALE)};
}

}  // namespace ui::pango_text
