// How much room a text takes. Views ask the current measurer, so layout
// numbers that depend on text sizes can be pinned in tests with the
// fixed-metric measurer while the program measures with Pango.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/Font.h"
#include "ui/Geometry.h"

namespace ui {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode { WordWrap = 0, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct TextLayoutRequest {
    double maxWidth = 0;    // 0 or less: unbounded, the text stays on its own lines
    int maxLines = 1;       // 0: as many as needed
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
};

// A place between two characters of a laid-out text, where a caret stands: a byte offset into its
// UTF-8. Where a line wrapped, the end of the upper line and the start of the lower one are the same
// offset: `atLineEnd` says the caret shows at the end of the upper one.
struct TextPosition {
    size_t index = 0;
    bool atLineEnd = false;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// A line of a laid-out text: the byte of the text it begins at, and its top and height.
struct TextLine {
    size_t start = 0;
    double top = 0;
    double height = 0;
};

// Main thread only.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Size of the laid-out text; never wider than a positive maxWidth.
    virtual Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const = 0;
    virtual double lineHeight(const Font& font) const = 0;

    // The caret at a position of the text laid out from (0, 0) as Context::drawText lays it out
    // (the request's width, also for the alignment): its x, and the top and height of its line
    // (width 0). By default the characters are set one after another, each as wide as measure()
    // says, a line broken at "\n" and where the next character would pass a positive maxWidth; the
    // line limit is not applied.
    virtual Rect caretRect(std::string_view utf8, TextPosition position, const Font& font,
                           const TextLayoutRequest& request, TextAlignment alignment) const;
    // The position nearest to a point of that layout: on the line at the point's height (the
    // first or the last beyond them), at the nearer edge of the character under it.
    virtual TextPosition positionAt(std::string_view utf8, Point point, const Font& font,
                                    const TextLayoutRequest& request, TextAlignment alignment) const;
    // The lines of that layout, top down (one for an empty text).
    virtual std::vector<TextLine> lines(std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                                        TextAlignment alignment) const;
    // The height measure() gives a text whose lines stack up to `linesHeight` (Pango's rounds it up
    // to a whole point).
    virtual double heightOfLines(double linesHeight) const { return linesHeight; }

    // Single line, unbounded.
    Size measure(std::string_view utf8, const Font& font) const { return measure(utf8, font, {0, 1}); }

    // The measurer views use; Pango unless a test installed another.
    static const TextMeasurer& current();
    // Installs a measurer (nullptr restores Pango); returns the one it replaces.
    static std::shared_ptr<const TextMeasurer> setCurrent(std::shared_ptr<const TextMeasurer> measurer);

    static std::shared_ptr<const TextMeasurer> pango();
    static std::shared_ptr<const TextMeasurer> fixed();
};

// Fixed metrics for tests: each ASCII character advances half the point size,
// every other character the full point size; a line is 1.2 x the point size
// high. Wrapping breaks between characters when a line would overflow.
class FixedTextMeasurer final : public TextMeasurer {
public:
    Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const override;
    double lineHeight(const Font& font) const override { return font.pointSize() * 1.2; }
};

// Installs a measurer for one scope (a test), then puts the old one back.
class ScopedTextMeasurer {
public:
    explicit ScopedTextMeasurer(std::shared_ptr<const TextMeasurer> m) : old_(TextMeasurer::setCurrent(std::move(m))) {}
    ~ScopedTextMeasurer() { TextMeasurer::setCurrent(old_); }
    ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
    ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

private:
    std::shared_ptr<const TextMeasurer> old_;
};

}  // namespace ui
