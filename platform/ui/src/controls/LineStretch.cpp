#include "controls/LineStretch.h"

#include <algorithm>

#include "controls/TextOffsets.h"

namespace ui {
namespace {

// The bytes a first stretch takes to either side: a field's width of most scripts (twice as many
// where that falls short).
constexpr size_t kStretchBytes = 256;

double widthOf(std::string_view text, const Font& font) {
    return TextMeasurer::current().measure(text, font, kLineStretchRequest).width;
}

}  // namespace

LineStretch stretchAbout(std::string_view text, size_t at, double reach, const Font& font) {
    size_t before = kStretchBytes, after = kStretchBytes;
    for (;;) {
        LineStretch stretch{characterStartAtOrBefore(text, at > before ? at - before : 0),
                            characterStartAtOrAfter(text, at + std::min(after, text.size() - at)), 0};
        stretch.width = widthOf(text.substr(stretch.from, stretch.to - stretch.from), font);
        const double x = xInStretch(text, stretch, at, font);
        const bool reachesLeft = stretch.from == 0 || x >= reach;
        const bool reachesRight = stretch.to == text.size() || stretch.width - x >= reach;
        if (reachesLeft && reachesRight) return stretch;
        if (!reachesLeft) before *= 2;
        if (!reachesRight) after *= 2;
    }
}

LineStretch stretchBetween(std::string_view text, size_t from, size_t to, const Font& font) {
    return {from, to, widthOf(text.substr(from, to - from), font)};
}

LineStretch wholeLine(std::string_view text, const Font& font) { return stretchBetween(text, 0, text.size(), font); }

double xInStretch(std::string_view text, const LineStretch& stretch, size_t index, const Font& font) {
    return TextMeasurer::current()
        .caretRect(text.substr(stretch.from, stretch.to - stretch.from), {index - stretch.from, false}, font,
                   kLineStretchRequest, TextAlignment::Left)
        .x;
}

LineStart lineStartShownIn(std::string_view text, double width, double margin, const Font& font) {
    for (size_t bytes = kStretchBytes;; bytes *= 2) {
        const size_t end = characterStartAtOrAfter(text, std::min(bytes, text.size()));
        const double measured = widthOf(text.substr(0, end), font);
        if (end == text.size()) return {end, measured <= width};
        if (measured > width + margin) return {end, false};
    }
}

}  // namespace ui
