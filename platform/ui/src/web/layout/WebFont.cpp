#include "web/layout/WebFont.h"

#include <algorithm>
#include <cmath>

#include "ui/Font.h"

namespace ui::web {
namespace {

// Enough for every character of a long Chinese book several times over; a
// page that makes more distinct words only starts the cache again.
constexpr size_t kMaxShapedWords = 20000;
constexpr size_t kMaxIdleFonts = 64;

double pixels(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }

std::string wellFormed(std::string_view utf8) {
    if (g_utf8_validate_len(utf8.data(), utf8.size(), nullptr)) return std::string(utf8);
    gchar* made = g_utf8_make_valid(utf8.data(), gssize(utf8.size()));
    std::string text(made);
    g_free(made);
    return text;
}

}  // namespace

std::shared_ptr<WebFont> WebFont::get(const WebFontKey& key) {
    // Each thread that draws has fonts of its own: Pango's font map is per thread.
    thread_local std::vector<std::pair<WebFontKey, std::shared_ptr<WebFont>>> fonts;
    for (auto& [k, font] : fonts)
        if (k == key) return font;
    if (fonts.size() >= kMaxIdleFonts)
        std::erase_if(fonts, [](const auto& entry) { return entry.second.use_count() == 1; });
    fonts.emplace_back(key, std::make_shared<WebFont>(key));
    return fonts.back().second;
}

WebFont::WebFont(const WebFontKey& key) {
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // As the view layer's text: no hinting, so sizes do not depend on the drawing scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);

    PangoFontDescription* desc = pango_font_description_new();
    const std::string family = std::string(Font::drawingFamily()) + (key.monospace ? " Mono" : "");
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc, PangoWeight(std::clamp(key.weight, 100, 900)));
    pango_font_description_set_style(desc, key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(key.size, 1) * PANGO_SCALE);
    pango_context_set_font_description(context_, desc);
    attributes_ = pango_attr_list_new();

    PangoFontMetrics* metrics = pango_context_get_metrics(context_, desc, nullptr);
    ascent_ = int(std::lround(pixels(pango_font_metrics_get_ascent(metrics))));
    descent_ = int(std::lround(pixels(pango_font_metrics_get_descent(metrics))));
    underlinePosition_ = -pixels(pango_font_metrics_get_underline_position(metrics));
    strikethroughPosition_ = pixels(pango_font_metrics_get_strikethrough_position(metrics));
    lineThickness_ = std::max(1.0, pixels(pango_font_metrics_get_underline_thickness(metrics)));
    pango_font_metrics_unref(metrics);
    pango_font_description_free(desc);
    // The face has no x-height table Pango reports; half the size is what Latin faces come close to.
    xHeight_ = std::max(1, key.size / 2);
}

WebFont::~WebFont() {
    forgetWords();
    pango_attr_list_unref(attributes_);
    g_object_unref(context_);
}

void WebFont::forgetWords() {
    for (auto& [text, shaped] : words_)
        for (Run& run : shaped.runs) {
            pango_glyph_string_free(run.glyphs);
            g_object_unref(run.font);
        }
    words_.clear();
}

const WebFont::Shaped& WebFont::shaped(std::string_view utf8) {
    if (auto it = words_.find(utf8); it != words_.end()) return it->second;
    if (words_.size() >= kMaxShapedWords) forgetWords();

    Shaped result;
    // Pango reads only well-formed UTF-8: other bytes (a picture sent from elsewhere holds any)
    // are shaped as U+FFFD.
    const std::string text = wellFormed(utf8);
    const int length = int(std::min<size_t>(text.size(), INT32_MAX));
    GList* items = pango_itemize(context_, text.data(), 0, length, attributes_, nullptr);
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<PangoItem*>(node->data);
        if (!item->analysis.font) {   // no face covers the run: it takes no room
            pango_item_free(item);
            continue;
        }
        PangoGlyphString* glyphs = pango_glyph_string_new();
        pango_shape_full(text.data() + item->offset, item->length, text.data(), length, &item->analysis, glyphs);
        result.width += pixels(pango_glyph_string_get_width(glyphs));
        result.runs.push_back({PANGO_FONT(g_object_ref(item->analysis.font)), glyphs});
        pango_item_free(item);
    }
    g_list_free(items);
    return words_.emplace(std::string(utf8), std::move(result)).first->second;
}

int WebFont::width(std::string_view utf8) { return int(std::lround(shaped(utf8).width)); }

bool WebFont::hasWholeAdvance(std::string_view utf8) {
    const double advance = shaped(utf8).width;
    return advance == std::floor(advance);
}

void WebFont::draw(cairo_t* cr, std::string_view utf8, double x, double baseline) {
    for (const Run& run : shaped(utf8).runs) {
        cairo_move_to(cr, x, baseline);
        pango_cairo_show_glyph_string(cr, run.font, run.glyphs);
        x += pixels(pango_glyph_string_get_width(run.glyphs));
    }
}

}  // namespace ui::web
