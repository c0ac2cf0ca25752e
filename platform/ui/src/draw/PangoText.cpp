#include "draw/PangoText.h"

#include <foundation/Utf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/Screen.h"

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
    // Laid out for the screen's pixels whatever the context's own scale: the measurer's surface and
    // a picture composed at another scale then wrap a text alike, and a caret measured there stands
    // where the text is drawn. (Only sizes Pango rounds to device pixels differ, such as the boxes
    // it draws for characters no font has.)
    const double scale = Screen::main().scale();
    PangoMatrix matrix = PANGO_MATRIX_INIT;
    pango_matrix_scale(&matrix, scale, scale);
    pango_context_set_matrix(pc, &matrix);
    pango_layout_context_changed(layout);

    // Rows wrapped inside a word get no hyphen: the phone inserts none.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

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

namespace {

double points(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }

// The line that holds the byte `index`; a line wrapped there gives it to the next line.
int lineOf(PangoLayout* layout, int index) {
    int line = 0;
    pango_layout_index_to_line_x(layout, index, FALSE, &line, nullptr);
    return line;
}

// Whether a line ends where the next begins: the width wrapped it there, no line break did.
bool wrapsInto(PangoLayout* layout, int line) {
    if (line + 1 >= pango_layout_get_line_count(layout)) return false;
    const PangoLayoutLine* upper = pango_layout_get_line_readonly(layout, line);
    return upper->start_index + upper->length == pango_layout_get_line_readonly(layout, line + 1)->start_index;
}

}  // namespace

Rect caretRect(PangoLayout* layout, TextPosition position) {
    const char* text = pango_layout_get_text(layout);
    // The layout may hold less than asked for (a line limit): past its end is its end.
    const int index = int(std::min(position.index, std::strlen(text)));
    const int line = lineOf(layout, index);
    if (position.atLineEnd && line > 0 && pango_layout_get_line_readonly(layout, line)->start_index == index &&
        wrapsInto(layout, line - 1)) {
        // After the last character of the upper line.
        PangoRectangle last;
        pango_layout_index_to_pos(layout, int(g_utf8_prev_char(text + index) - text), &last);
        return {points(last.x + last.width), points(last.y), 0, points(last.height)};
    }
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, index, &strong, nullptr);
    return {points(strong.x), points(strong.y), 0, points(strong.height)};
}

TextPosition positionAt(PangoLayout* layout, Point point) {
    static constexpr double kFar = 100000;   // points; keeps Pango's integer units in range
    const auto units = [](double v) { return int(std::lround(std::clamp(v, -kFar, kFar) * PANGO_SCALE)); };
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, units(point.x), units(point.y), &index, &trailing);
    const int line = lineOf(layout, index);   // the point's line: the character under it lies there
    const char* text = pango_layout_get_text(layout);
    const PangoLayoutLine* pointLine = pango_layout_get_line_readonly(layout, line);
    const int lineEnd = pointLine->start_index + pointLine->length;
    // Right of the middle of a line's last character is its end, also where the width wrapped it
    // (Pango answers the place before that character there, the line's end being the next one's
    // start). A space the wrap left at a line's end takes no room: the place before it shows there.
    if (pointLine->length > 0) {
        PangoRectangle last;
        pango_layout_index_to_pos(layout, int(g_utf8_prev_char(text + lineEnd) - text), &last);
        if (last.width > 0 && units(point.x) >= last.x + last.width / 2)
            return {size_t(lineEnd), wrapsInto(layout, line)};
    }
    const char* at = text + index;
    for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
    const int position = int(at - text);
    return {size_t(position), position == lineEnd && wrapsInto(layout, line)};
}

std::vector<TextLine> lines(PangoLayout* layout) {
    std::vector<TextLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        lines.push_back({size_t(pango_layout_iter_get_line_readonly(iter)->start_index), points(logical.y),
                         points(logical.height)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

namespace {

// Pango's attributes of each place between the characters of a sanitized text.
std::vector<PangoLogAttr> logAttributes(const std::string& text) {
    const glong characters = g_utf8_strlen(text.data(), glong(text.size()));
    std::vector<PangoLogAttr> attributes(size_t(characters) + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attributes.data(),
                        int(attributes.size()));
    return attributes;
}

size_t unitsOf(const char* character) { return g_utf8_get_char(character) > 0xFFFF ? 2 : 1; }

}  // namespace

std::vector<size_t> caretStops(std::string_view utf8) {
    const std::string text = foundation::utf::sanitized(utf8);
    const std::vector<PangoLogAttr> attributes = logAttributes(text);
    const size_t characters = attributes.size() - 1;
    std::vector<size_t> stops;
    size_t unit = 0;
    const char* at = text.data();
    for (size_t i = 0; i <= characters; ++i) {
        if (attributes[i].is_cursor_position || i == 0 || i == characters) stops.push_back(unit);
        if (i == characters) break;
        unit += unitsOf(at);
        at = g_utf8_next_char(at);
    }
    return stops;
}

namespace {

// A character no other joins: a printable ASCII one, a CJK ideograph or a full-width form.
bool standsAlone(gunichar c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E);
}

// Whether every layout of the text ends a character at byte `at` and begins the next, whatever
// comes before and after: between two characters that stand alone, or after a line feed.
bool isCharacterCut(std::string_view utf8, size_t at) {
    if (at == 0 || at >= utf8.size()) return true;
    if (utf8[at - 1] == '\n') return true;
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) return false;
    const char* here = utf8.data() + at;
    const char* before = g_utf8_find_prev_char(utf8.data(), here);
    return before && standsAlone(g_utf8_get_char_validated(before, here - before)) &&
           standsAlone(g_utf8_get_char_validated(here, gssize(utf8.size() - at)));
}

}  // namespace

std::vector<size_t> caretStopsAround(std::string_view utf8, size_t location) {
    // From a cut before the character ending at the location to one after the character it
    // begins: the stops between are those of the whole text. (Counted in the text as its stops
    // count it, ill-formed bytes as U+FFFD.)
    const std::string text = foundation::utf::sanitized(utf8);
    const size_t at = foundation::utf::utf16Substring(text, 0, location).size();
    size_t from = at > 0 ? at - 1 : 0;
    while (!isCharacterCut(text, from)) --from;
    size_t to = std::min(at + 1, text.size());
    while (!isCharacterCut(text, to)) ++to;
    std::vector<size_t> stops = caretStops(std::string_view(text).substr(from, to - from));
    const size_t base = foundation::utf::utf16Length(std::string_view(text).substr(0, from));
    for (size_t& stop : stops) stop += base;
    return stops;
}

std::pair<size_t, size_t> wordAround(std::string_view utf8, size_t location) {
    const std::string text = foundation::utf::sanitized(utf8);
    const std::vector<PangoLogAttr> attributes = logAttributes(text);
    const size_t characters = attributes.size() - 1;
    if (characters == 0) return {0, 0};
    size_t start = 0, unit = 0;
    const char* at = text.data();
    for (size_t i = 0; i < characters; ++i) {
        if (attributes[i].is_word_boundary) start = unit;
        const size_t next = unit + unitsOf(at);
        at = g_utf8_next_char(at);
        if (next <= location && i + 1 < characters) {
            unit = next;
            continue;
        }
        // The character holding the location: its word ends at the next boundary.
        size_t end = next;
        for (size_t j = i + 1; j < characters && !attributes[j].is_word_boundary; ++j) {
            end += unitsOf(at);
            at = g_utf8_next_char(at);
        }
        return {start, end};
    }
    return {start, unit};
}

}  // namespace ui::pango_text
