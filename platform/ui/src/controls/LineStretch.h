// A one-line text laid out a stretch at a time: a field holding a pasted text of any length lays
// out only what shows of it, the start an ellipsis cuts or the stretch about the caret it scrolls
// to, and a key there costs what it costs in a short text.
#pragma once

#include <cstddef>
#include <string_view>

#include "ui/Font.h"
#include "ui/TextMeasurer.h"

namespace ui {

// How a stretch is laid out: one line from the left, as long as it is.
inline constexpr TextLayoutRequest kLineStretchRequest{0, 1, LineBreakMode::Clip};

// Bytes [from, to) of a one-line text, cut between characters, laid out alone; `width` long.
struct LineStretch {
    size_t from = 0;
    size_t to = 0;
    double width = 0;
};

// The stretch about byte `at` that reaches `reach` points to either side of it, or to the text's
// start or end on that side. Laid out alone, it sets what lies in it, away from its cuts, as one
// layout of the line does (relative to `at`): but for text written right to left (RightToLeft.h).
LineStretch stretchAbout(std::string_view text, size_t at, double reach, const Font& font);
// Bytes [from, to) of the line (character starts) as one stretch.
LineStretch stretchBetween(std::string_view text, size_t from, size_t to, const Font& font);
// The whole line as one stretch.
LineStretch wholeLine(std::string_view text, const Font& font);
// Where the caret stands at byte `index` (inside the stretch) in the stretch laid out.
double xInStretch(std::string_view text, const LineStretch& stretch, size_t index, const Font& font);

// How much of a line's start shows in `width` points: all of it where it fits, else a stretch from
// its start reaching past `width` by `margin` (what an ellipsis cuts short, or a field scrolls).
struct LineStart {
    size_t end = 0;
    bool fits = false;
};
LineStart lineStartShownIn(std::string_view text, double width, double margin, const Font& font);

}  // namespace ui
