/*
 * Provides the measurers behind TextMeasurer::current: a Pango one that lays text out as drawn,
 * and a fixed one whose widths depend only on the bytes and the point size. Default caret,
 * hit-test and line methods lay the text out one character at a time with measure, wrap greedily
 * at maxWidth and give every line the height of lineHeight, so their answers agree with each
 * other. The installed measurer is made lazily and can be swapped with setCurrent, which hands
 * back the previous one.
 */
#include "ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/PangoText.h"
#include "ui/Screen.h"

namespace ui {
namespace {

// Measures on a 1x1 surface that lives as long as the process. The last layout is kept: a text
// view asks for the lines, the caret and the place under a finger of the same text in turn.
class PangoTextMeasurer final : public TextMeasurer {
public:
    PangoTextMeasurer() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(surface_);
        pango_text::prepareContext(cr_);
    }
    ~PangoTextMeasurer() override {
        if (last_.layout) g_object_unref(last_.layout);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // An empty text measures zero without a layout. A bounded width is capped at the bound rounded
    // up: a maxWidth of 99.5 allows at most 100.
    Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const override {
        if (utf8.empty()) return {0, 0};
        Size s = pango_text::layoutSize(layout(utf8, font, request, TextAlignment::Left));
        if (request.maxWidth > 0) s.width = std::min(s.width, std::ceil(request.maxWidth));
        return s;
    }
    // This lays out a short sample without a bound and so replaces the cached layout; calls
    // alternating between a text and lineHeight lay the text out again each time.
    double lineHeight(const Font& font) const override {
        return pango_text::layoutSize(layout("Ag", font, {}, TextAlignment::Left)).height;
    }
    Rect caretRect(std::string_view utf8, TextPosition position, const Font& font, const TextLayoutRequest& request,
                   TextAlignment alignment) const override {
        return pango_text::caretRect(layout(utf8, font, request, alignment), position);
    }
    TextPosition positionAt(std::string_view utf8, Point point, const Font& font, const TextLayoutRequest& request,
                            TextAlignment alignment) const override {
        return pango_text::positionAt(layout(utf8, font, request, alignment), point);
    }
    std::vector<TextLine> lines(std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                                TextAlignment alignment) const override {
        return pango_text::lines(layout(utf8, font, request, alignment));
    }
    // Rounds up to whole points: 40.2 gives 41.
    double heightOfLines(double linesHeight) const override { return std::ceil(linesHeight); }

private:
    struct Laid {
        std::string text;
        Font font;
        TextLayoutRequest request;
        TextAlignment alignment = TextAlignment::Left;
        double scale = 0;
        PangoLayout* layout = nullptr;
    };
    // The text laid out as drawn; valid until the next call.
    PangoLayout* layout(std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                        TextAlignment alignment) const {
        const double scale = Screen::main().scale();
        // The cached layout is reused only when the text, the font, the request's maxWidth,
        // maxLines and lineBreak, the alignment and the screen scale all match; otherwise the old
        // one is released before the new one is made.
        if (last_.layout && last_.text == utf8 && last_.font == font && last_.request.maxWidth == request.maxWidth &&
            last_.request.maxLines == request.maxLines && last_.request.lineBreak == request.lineBreak &&
            last_.alignment == alignment && last_.scale == scale)
            return last_.layout;
        if (last_.layout) g_object_unref(last_.layout);
        last_ = {std::string(utf8), font, request, alignment, scale,
                 pango_text::makeLayout(cr_, utf8, font, request, alignment)};
        return last_.layout;
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
    mutable Laid last_;
};

// Empty until current installs the Pango measurer or setCurrent installs another.
std::shared_ptr<const TextMeasurer>& installed() {
    static std::shared_ptr<const TextMeasurer> measurer;
    return measurer;
}

// Length of the UTF-8 sequence that starts with `lead`; stray bytes count as one.
size_t sequenceLength(unsigned char lead) {
    // Lead bytes from 0xF0, 0xE0 and 0xC0 up start 4-, 3- and 2-byte sequences; ASCII and stray
    // continuation bytes are stepped over one at a time. Callers cap the length at the bytes left,
    // so a cut-off sequence at the end is taken whole.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A line of the default caret layout: the edges of its characters, from its left.
struct CharacterLine {
    double left = 0;                 // where the alignment puts the line
    // Parallel to offsets: edges[i] is the x of the caret at byte offsets[i], from 0 at the line's
    // first offset.
    std::vector<double> edges = {0.0};
    std::vector<size_t> offsets;     // the byte offset at each edge
};

// Each character is measured alone and added to the current line; a newline ends the line without
// an edge of its own and starts the next after it. Three characters of width 4 with maxWidth 10
// give edges 0, 4, 8 at offsets 0, 1, 2, then a line from offset 2 with edges 0, 4 at offsets 2,
// 3.
std::vector<CharacterLine> layCharacters(const TextMeasurer& measurer, std::string_view utf8, const Font& font,
                                         const TextLayoutRequest& request, TextAlignment alignment) {
    const bool bounded = request.maxWidth > 0;
    std::vector<CharacterLine> lines(1);
    lines.back().offsets.push_back(0);
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string_view character = utf8.substr(i, n);
        if (character == "\n") {
            lines.emplace_back().offsets.push_back(i + n);
            i += n;
            continue;
        }
        const double advance = measurer.measure(character, font).width;
        // Only a non-empty line wraps, so a character wider than the bound still gets a line. The
        // wrap offset both ends one line and starts the next, which atLineEnd tells apart.
        if (bounded && lines.back().edges.back() > 0 && lines.back().edges.back() + advance > request.maxWidth)
            lines.emplace_back().offsets.push_back(i);
        CharacterLine& line = lines.back();
        line.edges.push_back(line.edges.back() + advance);
        line.offsets.push_back(i + n);
        i += n;
    }
    if (bounded)
        for (CharacterLine& line : lines) {
            // Unbounded text stays at left 0 whatever the alignment; spare is negative when a lone
            // character is wider than the bound.
            const double spare = request.maxWidth - line.edges.back();
            if (alignment == TextAlignment::Center) line.left = spare / 2;
            if (alignment == TextAlignment::Right) line.left = spare;
        }
    return lines;
}

}  // namespace

Rect TextMeasurer::caretRect(std::string_view utf8, TextPosition position, const Font& font,
                             const TextLayoutRequest& request, TextAlignment alignment) const {
    const std::vector<CharacterLine> lines = layCharacters(*this, utf8, font, request, alignment);
    size_t row = 0;
    while (row + 1 < lines.size() && lines[row + 1].offsets.front() <= position.index) ++row;
    if (position.atLineEnd && row > 0 && lines[row].offsets.front() == position.index &&
        lines[row - 1].offsets.back() == position.index)
        --row;
    const CharacterLine& line = lines[row];
    // The last edge at or before the index: an index inside a multi-byte character gets the edge
    // before it, one past the text the line's last edge.
    const auto edge = std::upper_bound(line.offsets.begin(), line.offsets.end(), position.index) - 1;
    const double height = lineHeight(font);
    return {line.left + line.edges[size_t(edge - line.offsets.begin())], double(row) * height, 0, height};
}

TextPosition TextMeasurer::positionAt(std::string_view utf8, Point point, const Font& font,
                                      const TextLayoutRequest& request, TextAlignment alignment) const {
    const std::vector<CharacterLine> lines = layCharacters(*this, utf8, font, request, alignment);
    const double height = lineHeight(font);
    // A zero line height puts every point on the first row; points above or below the text clamp
    // to the first or last line.
    const double at = height > 0 ? std::floor(point.y / height) : 0;
    const size_t row = size_t(std::clamp(at, 0.0, double(lines.size() - 1)));
    const CharacterLine& line = lines[row];
    const double x = point.x - line.left;
    size_t nearest = 0;
    // The nearest edge wins, the earlier one on a tie.
    for (size_t e = 1; e < line.edges.size(); ++e)
        if (std::abs(line.edges[e] - x) < std::abs(line.edges[nearest] - x)) nearest = e;
    const size_t index = line.offsets[nearest];
    // A line ended by a newline starts the next after the newline, so only a wrapped line's last
    // edge sets atLineEnd.
    const bool wraps = row + 1 < lines.size() && lines[row + 1].offsets.front() == index;
    return {index, nearest + 1 == line.edges.size() && wraps};
}

std::vector<TextLine> TextMeasurer::lines(std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                                          TextAlignment alignment) const {
    const std::vector<CharacterLine> laid = layCharacters(*this, utf8, font, request, alignment);
    const double height = lineHeight(font);
    std::vector<TextLine> lines;
    // Each laid line gives its first byte offset, a top of row times the line height, and that
    // height.
    for (size_t row = 0; row < laid.size(); ++row) lines.push_back({laid[row].offsets.front(), double(row) * height, height});
    return lines;
}

const TextMeasurer& TextMeasurer::current() {
    // Installs the Pango measurer whenever nothing is installed, including after setCurrent was
    // given null.
    if (!installed()) installed() = pango();
    return *installed();
}

std::shared_ptr<const TextMeasurer> TextMeasurer::setCurrent(std::shared_ptr<const TextMeasurer> measurer) {
    auto old = installed();
    installed() = std::move(measurer);
    return old;
}

std::shared_ptr<const TextMeasurer> TextMeasurer::pango() {
    // Made once per process and shared by every caller, as is the fixed measurer below.
    static const auto measurer = std::make_shared<const PangoTextMeasurer>();
    return measurer;
}

std::shared_ptr<const TextMeasurer> TextMeasurer::fixed() {
    static const auto measurer = std::make_shared<const FixedTextMeasurer>();
    return measurer;
}

// A single-byte character advances half the point size and a longer sequence the whole size,
// wrapping as layCharacters does. For size 10, "ab" is 10 wide; with maxWidth 8, "b" wraps, giving
// width 5 on two lines. The height is the line count, capped by maxLines, times lineHeight.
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
        // A newline is always a single byte, so the lead byte tells it; a trailing newline adds an
        // empty line.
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
