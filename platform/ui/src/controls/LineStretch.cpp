#include "controls/LineStretch.h"

#include <algorithm>
#include <optional>

#include "controls/TextOffsets.h"

namespace ui {
namespace {

// The bytes a first stretch takes to either side: a field's width of most scripts (twice as many
// where that falls short).
constexpr size_t kStretchBytes = 256;
// How far a cut moves out to stand beside a letter of the line's direction, or between two letters,
// in bytes.
constexpr size_t kDirectionSearch = 256;
constexpr size_t kLettersSearch = 32;

ParagraphLetters lettersOf(std::string_view text, LineDirection direction) { return {direction.letters, text, 0}; }

double widthOf(const FramedStretch& laid, const Font& font) {
    return TextMeasurer::current().measure(laid.text(), font, kLineStretchRequest).width;
}

double xIn(const FramedStretch& laid, LineDirection direction, double width, size_t index, const Font& font) {
    return TextMeasurer::current()
        .caretRect(laid.text(), {laid.framedIndex(index), false}, font, shownStretchRequest(width),
                   shownStretchAlignment(direction))
        .x;
}

// A cut at or before byte `index` (after it with `forward`: the stretch's end, else its start)
// where a stretch reads least past it: one beside a letter of the line's direction parts the line
// there; one with a space at the stretch's edge takes the level of what is about it, the lowest
// of the stretch as a rule (the spaces between numbers or words of a run set the other way); one
// between two letters reads nothing past it; one between two digits only which digits they are.
// Else one that parts no number from its signs, else where it falls.
size_t cutNear(std::string_view text, bool rightToLeft, size_t index, bool forward) {
    const size_t at = forward ? characterStartAtOrAfter(text, index) : characterStartAtOrBefore(text, index);
    std::optional<size_t> spaceEdge, betweenLetters, separating;
    for (size_t cut = at; cut > 0 && cut < text.size();) {
        const size_t moved = forward ? cut - at : at - cut;
        if (moved > kDirectionSearch) break;
        if (standsBesideLetterOf(text, cut, rightToLeft)) return cut;
        const size_t edge = forward ? characterStartAtOrBefore(text, cut - 1) : cut;
        if (!spaceEdge && isSpaceAt(text, edge) && separatesReading(text, cut)) spaceEdge = cut;
        if (!betweenLetters && moved <= kLettersSearch && standsBetweenLetters(text, cut)) betweenLetters = cut;
        if (!separating && separatesReading(text, cut)) separating = cut;
        cut = forward ? characterStartAtOrAfter(text, cut + 1) : characterStartAtOrBefore(text, cut - 1);
    }
    return spaceEdge.value_or(betweenLetters.value_or(separating.value_or(at)));
}

}  // namespace

void LineDirections::reset(std::string_view text) {
    embeddings_.reset(text);
    letters_.reset(text);
    firstLetter_ = letters_.firstLetterIn(text, 0, text.size());
}

void LineDirections::edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd) {
    embeddings_.edited(text, start, oldEnd, newEnd);
    letters_.edited(text, start, oldEnd, newEnd);
    if (firstLetter_ != std::string_view::npos && firstLetter_ < start) return;
    // The first letter is now the first one put in, else the one it was (moved), else the first
    // after the edit.
    size_t first = letters_.firstLetterIn(text, start, newEnd);
    if (first == std::string_view::npos && firstLetter_ != std::string_view::npos)
        first = firstLetter_ >= oldEnd ? firstLetter_ - oldEnd + newEnd : letters_.firstLetterIn(text, newEnd, text.size());
    firstLetter_ = first;
}

LineDirection LineDirections::direction(std::string_view text) const {
    return {firstLetter_ != std::string_view::npos && isRightToLeftLetter(text, firstLetter_),
            embeddings_.anyIn(0, text.size()), &letters_};
}

namespace {

// A side of a stretch whose figures are left out: the cut on that side lies `outerBytes` past the
// nearest letter beyond the figures (at the text's end or start where there is none).
struct ElidedSide {
    bool atEnd = true;
    Elided elided;
    size_t letter = std::string_view::npos;
    size_t outerBytes = kStretchBytes;
};

// The cut on an elided side.
size_t outerCut(std::string_view text, LineDirection direction, const ElidedSide& side) {
    if (side.letter == std::string_view::npos) return side.atEnd ? text.size() : 0;
    if (side.atEnd) return cutNear(text, direction.rightToLeft, std::min(side.letter + side.outerBytes, text.size()), true);
    return cutNear(text, direction.rightToLeft, side.letter > side.outerBytes ? side.letter - side.outerBytes : 0, false);
}

// Where the directions at a cut are read from far past it, through figures without a letter for
// more than a few stretches, or where what shows beside the stretch lies past the far end of a run
// of words set the other way that goes on past the cut for more than a few stretches (in a reply's
// subject, "Re: " shows beside the end of the words after it): their middle left out, the side
// reaching the letter beyond them (of either direction past figures, of the line's past words; or
// the text's end). None where they are short, or hold no middle that may be left out.
std::optional<ElidedSide> elisionPast(std::string_view text, LineDirection direction, size_t cut, bool atEnd) {
    const ParagraphLetters letters = lettersOf(text, direction);
    for (const LetterKind beyondKind : {LetterKind::Any, lettersWritten(direction.rightToLeft)}) {
        ElidedSide side{atEnd, {}};
        side.letter = atEnd ? letters.firstFrom(text, cut, beyondKind) : letters.lastBefore(text, cut, beyondKind);
        const size_t beyond = side.letter != std::string_view::npos ? side.letter : atEnd ? text.size() : 0;
        if ((atEnd ? beyond - cut : cut - beyond) <= 4 * kStretchBytes) continue;
        // A stretch's worth kept next to the letter, and after the cut.
        const size_t from = atEnd ? cut : beyond + kStretchBytes, to = atEnd ? beyond - kStretchBytes : cut;
        side.elided = beyondKind == LetterKind::Any
                          ? elidableBetween(text, from, to, letters)
                          : elidableWordsBetween(text, from, to, letters, !direction.rightToLeft);
        if (!side.elided.isEmpty()) return side;
    }
    return std::nullopt;
}

}  // namespace

LineStretch stretchAbout(std::string_view text, LineDirection direction, size_t at, double reach, const Font& font) {
    if (direction.nested) {
        const FramedStretch whole = framedStretch(text, direction, 0, text.size());
        return {0, text.size(), widthOf(whole, font), true, true, !direction.rightToLeft, {}};
    }
    size_t before = kStretchBytes, after = kStretchBytes;
    // A middle (figures, or words set the other way) is left out on one side at most, tried once a
    // side: past that, the stretch reads on.
    std::optional<ElidedSide> side;
    bool elisionTried[2] = {false, false};   // at the start, at the end
    // The room the stretch before showed to the caret's left and right (none before the first).
    double roomLeft = -1, roomRight = -1;
    // At the text's end, in a run set the other way: the caret stands at the line's end, beside the
    // start of the run.
    if (at == text.size() && at > 0) {
        const size_t last = lettersOf(text, direction).lastBefore(text, at);
        if (last != std::string_view::npos && isRightToLeftLetter(text, last) != direction.rightToLeft) {
            elisionTried[0] = true;
            const size_t from = cutNear(text, direction.rightToLeft, at - std::min(at, before), false);
            side = elisionPast(text, direction, from, false);
        }
    }
    for (;;) {
        size_t from = cutNear(text, direction.rightToLeft, at > before ? at - before : 0, false);
        size_t to = cutNear(text, direction.rightToLeft, at + std::min(after, text.size() - at), true);
        Elided elided;
        if (side) {
            (side->atEnd ? to : from) = outerCut(text, direction, *side);
            elided = side->elided;
            // The near cut has moved past the figures left out: read on as without them.
            if (elided.from <= from || elided.to >= to) {
                side.reset();
                continue;
            }
        }
        const FramedStretch laid = FramedStretch::frame(text, direction.rightToLeft, from, to, StretchUseKind::OneLine,
                                                        lettersOf(text, direction), elided);
        // Further out on a side: past the letter beyond the figures left out, or where there is
        // none (or it reached that letter's side of the text), as without them.
        const auto reachFurther = [&](bool atEnd) {
            if (side && side->atEnd == atEnd) {
                if (side->letter != std::string_view::npos && (atEnd ? to < text.size() : from > 0)) {
                    side->outerBytes *= 2;
                    return;
                }
                side.reset();
            }
            (atEnd ? after : before) *= 2;
        };
        if (laid.fault() != FramedStretch::FaultKind::None) {
            const bool atEnd = laid.fault() == FramedStretch::FaultKind::AtEnd;
            if (!side && !elisionTried[atEnd]) {
                elisionTried[atEnd] = true;
                side = elisionPast(text, direction, atEnd ? to : from, atEnd);
                if (side) continue;
            }
            reachFurther(atEnd);
            continue;
        }
        const LineStretch stretch{from,          to, widthOf(laid, font), laid.holdsLeftEnd(), laid.holdsRightEnd(),
                                  laid.beforeIsLeft(), elided};
        const double x = xIn(laid, direction, stretch.width, at, font);
        const bool reachesLeft = stretch.holdsLeftEnd || x >= reach;
        const bool reachesRight = stretch.holdsRightEnd || stretch.width - x >= reach;
        if (reachesLeft && reachesRight) return stretch;
        // Further out on the side that lies that way (inside text set right to left, the text after
        // lies to the left), or on the other where that one reached the text's end. Inside a run
        // set the other way, what lies past that end shows beside the run's far end, past the
        // other side; and what shows beside the caret may lie past the run's far end whatever the
        // stretch takes in on the near side (`stuck`: it grew that way and showed no more there).
        // Where the run goes on far, its middle is left out.
        const auto reachFurtherOn = [&](bool beforeSide, bool stuck) {
            const bool turns = beforeSide ? from == 0 : to == text.size();
            const bool atEnd = beforeSide == turns;
            if ((turns || stuck) && !side && !elisionTried[atEnd]) {
                elisionTried[atEnd] = true;
                side = elisionPast(text, direction, atEnd ? to : from, atEnd);
                if (side) return;
            }
            reachFurther(atEnd);
        };
        if (!reachesLeft) reachFurtherOn(stretch.beforeIsLeft, x <= roomLeft);
        if (!reachesRight) reachFurtherOn(!stretch.beforeIsLeft, stretch.width - x <= roomRight);
        roomLeft = x;
        roomRight = stretch.width - x;
    }
}

LineStretch stretchBetween(std::string_view text, size_t from, size_t to, const Font& font) {
    return {from, to, widthOf(framedStretch(text, {}, from, to), font), from == 0, to == text.size(), true, {}};
}

FramedStretch framedStretch(std::string_view text, LineDirection direction, size_t from, size_t to, Elided elided) {
    return FramedStretch::marked(text, direction.rightToLeft, from, to, lettersOf(text, direction), elided);
}

double xInStretch(std::string_view text, LineDirection direction, const LineStretch& stretch, size_t index,
                  const Font& font) {
    return xIn(framedStretch(text, direction, stretch.from, stretch.to, stretch.elided), direction, stretch.width,
               index, font);
}

bool lineIsWiderThan(std::string_view text, double width, const Font& font) {
    for (size_t bytes = kStretchBytes;; bytes *= 2) {
        const size_t end = characterStartAtOrAfter(text, std::min(bytes, text.size()));
        if (TextMeasurer::current().measure(text.substr(0, end), font, kLineStretchRequest).width > width) return true;
        if (end == text.size()) return false;
    }
}

LineStart lineStartShownIn(std::string_view text, LineDirection direction, double width, double margin,
                           const Font& font) {
    // Where a run set the other way reaches the start from far on (through figures), the start
    // shows that run's far end: the figures between are left out, once.
    std::optional<ElidedSide> side;
    bool elisionTried = false;
    for (size_t bytes = kStretchBytes;; bytes *= 2) {
        size_t end =
            direction.nested ? text.size() : cutNear(text, direction.rightToLeft, std::min(bytes, text.size()), true);
        Elided elided;
        if (side) {
            end = outerCut(text, direction, *side);
            elided = side->elided;
        }
        const FramedStretch laid = FramedStretch::frame(text, direction.rightToLeft, 0, end, StretchUseKind::OneLine,
                                                        lettersOf(text, direction), elided);
        if (laid.fault() != FramedStretch::FaultKind::None) {
            if (side && side->letter != std::string_view::npos && end < text.size()) {
                side->outerBytes *= 2;
            } else if (side) {
                side.reset();
            } else if (!elisionTried) {
                elisionTried = true;
                side = elisionPast(text, direction, end, true);
            }
            continue;
        }
        const double measured = widthOf(laid, font);
        if (end == text.size()) return {end, elided.isEmpty() && measured <= width, elided};
        if (measured > width + margin) return {end, false, elided};
        side.reset();
    }
}

}  // namespace ui
