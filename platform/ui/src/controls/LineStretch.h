// A one-line text laid out a stretch at a time: a field holding a pasted text of any length lays
// out only what shows of it, the start an ellipsis cuts or the stretch about the caret it scrolls
// to, and a key there costs what it costs in a short text, also where the text mixes directions
// (each stretch laid out between the marks that give it the line's directions: RightToLeft.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "controls/LetterBlocks.h"
#include "controls/RightToLeft.h"
#include "ui/Font.h"
#include "ui/TextMeasurer.h"

namespace ui {

// How a stretch is measured: one line, as long as it is.
inline constexpr TextLayoutRequest kLineStretchRequest{0, 1, LineBreakMode::Clip};
// How a stretch `width` long is laid out where it shows: one line as wide as it is with a point to
// spare, from the layout's left edge (a line set right to left aligned right, which Pango sets from
// the left, as it sets a line set left to right aligned left).
inline TextLayoutRequest shownStretchRequest(double width) { return {width + 1, 1, LineBreakMode::Clip}; }

// What of a one-line text's directions is read from far away: its own (that of its first letter),
// whether it holds embeddings, overrides or isolates (then it is laid out whole), and where its
// letters lie (the direction of its digits and signs is read from the last letter before them;
// null: found by reading the text).
struct LineDirection {
    bool rightToLeft = false;
    bool nested = false;
    const LetterBlocks* letters = nullptr;
};

inline TextAlignment shownStretchAlignment(LineDirection direction) {
    return direction.rightToLeft ? TextAlignment::Right : TextAlignment::Left;
}

// The line's direction kept as its text is edited, read about each edit only. Main thread only.
class LineDirections {
public:
    void reset(std::string_view text);
    // Bytes [start, oldEnd) of the text became bytes [start, newEnd) of `text`.
    void edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd);
    LineDirection direction(std::string_view text) const;

private:
    DirectionEmbeddings embeddings_;
    LetterBlocks letters_;
    size_t firstLetter_ = std::string_view::npos;
};

// Bytes [from, to) of a one-line text, cut between characters, laid out alone; `width` long. Where
// it shows in the line: whether it holds the line's left (right) end, and whether the text before it
// lies to its left (else to its right, inside text set right to left).
struct LineStretch {
    size_t from = 0;
    size_t to = 0;
    double width = 0;
    bool holdsLeftEnd = false;
    bool holdsRightEnd = false;
    bool beforeIsLeft = true;
    // A middle of figures left out (none where empty): where a run set the other way goes on far past
    // a cut, what shows beside the stretch is that run's far end, which the stretch then reaches
    // without laying out the figures between.
    Elided elided;
};

// The stretch about byte `at` that reaches `reach` points to either side of it, or to the line's end
// on that side. Laid out alone, it sets what lies in it, away from its cuts, as one layout of the
// line does (relative to `at`). Where a run set the other way goes on past a cut through figures
// without a letter (a reply's subject of amounts after "Re: "), it reaches that run's far end and
// leaves out the figures between.
LineStretch stretchAbout(std::string_view text, LineDirection direction, size_t at, double reach, const Font& font);
// Bytes [from, to) of the line (character starts) as one stretch, of a text set left to right (a
// secret's dots).
LineStretch stretchBetween(std::string_view text, size_t from, size_t to, const Font& font);
// What is laid out for bytes [from, to) of the line: they, between the marks that give them the
// line's directions.
FramedStretch framedStretch(std::string_view text, LineDirection direction, size_t from, size_t to,
                            Elided elided = {});
// Where the caret stands at byte `index` (inside the stretch) in the stretch laid out where it shows.
double xInStretch(std::string_view text, LineDirection direction, const LineStretch& stretch, size_t index,
                  const Font& font);

// Whether a line is wider than `width` points, read from its start: a stretch of it wider than that
// makes the whole so, whatever directions it is set in (the marks take no room).
bool lineIsWiderThan(std::string_view text, double width, const Font& font);

// How much of a line's start shows in `width` points: all of it where it fits, else a stretch from
// its start reaching past `width` by `margin` (what an ellipsis cuts short, or a field scrolls).
struct LineStart {
    size_t end = 0;
    bool fits = false;
    Elided elided;   // figures left out, as in a LineStretch
};
LineStart lineStartShownIn(std::string_view text, LineDirection direction, double width, double margin,
                           const Font& font);

}  // namespace ui
