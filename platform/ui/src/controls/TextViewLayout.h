// A text view's text laid out a paragraph at a time, and in a paragraph a few lines at a time: an
// edit lays out again the lines from a little before it to some way past it, and the lines after
// those are laid out as they come into sight (or a caret or a touch reaches them), until they meet
// lines laid out before. What is drawn and where a caret stands are what a layout of the whole
// paragraph gives, also where it mixes directions (lines laid out between the marks that give them
// the paragraph's: RightToLeft.h); until the lines past sight are laid out, the height counts them
// as they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "controls/LetterBlocks.h"
#include "controls/RightToLeft.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TextMeasurer.h"

namespace ui {

class Context;

// Main thread only. Belongs to its view and reads the view's text, of whose every change it is
// told (layOut, edited). Positions are in bytes of the text, points from its top left.
class TextViewLayout {
public:
    struct Style {
        Font font;
        TextLayoutRequest request;   // the view's text width, as many lines as needed
        TextAlignment alignment = TextAlignment::Left;
    };

    explicit TextViewLayout(const std::string& text) : text_(text) {}

    // Everything anew: a new text, font, width or alignment.
    void layOut(const Style& style);
    // Lays out every line to the one holding byte `index` and the three after it: what a caret there
    // needs, and an edit to there before it is made.
    void layOutThroughByte(size_t index);
    // Bytes [start, oldEnd) of the text became [start, newEnd): the lines about the edit are laid
    // out again, also where it parted a paragraph or joined two, and the paragraphs it put in whole.
    void edited(size_t start, size_t oldEnd, size_t newEnd);
    // Lays out every line down to `y` (the lines in sight): the height is theirs to there.
    void layOutThroughHeight(double y);

    // To the last line's bottom, unrounded (an empty text is a line high).
    double height() const;
    // As TextMeasurer's over the whole text; they lay out the lines they reach.
    Rect caretRect(TextPosition position);
    TextPosition positionAt(Point point);
    // The lines from `top` to `bottom` of the text, its top left at `origin`.
    void draw(Context& context, Point origin, double top, double bottom, const Color& color);

private:
    // A line of the text between line breaks, as laid out at the view's width.
    struct Paragraph {
        size_t start = 0;              // in bytes of the text
        size_t length = 0;             // without its line break
        double top = 0;                // from the text's top
        std::vector<TextLine> lines;   // from the paragraph's own start and top; at least one
        // Lines [0, settled) are the paragraph's. Those after stood in a layout of the text that
        // follows them before an edit above them: where a line of the paragraph begins at one of
        // them, the lines from there to the next seam are the paragraph's again.
        size_t settled = 0;
        // The lines standing in that begin a run from another layout than the line before them
        // (indices past `settled`, ascending): edits made before the lines after an earlier one
        // were laid out leave runs of several layouts, each whole only to its end.
        std::vector<size_t> seams;
        // Its first letter of either direction, from its start (npos where it has none): the
        // paragraph takes that letter's direction; one with none takes the direction of the one
        // before it, as one layout of the text sets it (`rightToLeft`).
        size_t firstLetter = std::string_view::npos;
        bool rightToLeft = false;
        double height() const { return lines.back().top + lines.back().height; }
        bool isSettled() const { return settled == lines.size(); }
    };
    // Some of a paragraph's lines laid out alone: bytes [from, to) of it (`laid`), drawn from `top`
    // of it.
    struct Window {
        FramedStretch laid;
        double top = 0;
    };
    // Lines of a paragraph laid out alone, to its end or not; none where the directions at their
    // first line's start are read from before it (`fromEarlier`: lay them out from further back).
    struct Laid {
        std::vector<TextLine> lines;
        bool toTheEnd = false;
        bool fromEarlier = false;
    };

    std::vector<TextLine> linesOf(std::string_view text) const;
    // The lines of a stretch, from the paragraph's start and the stretch's top.
    std::vector<TextLine> linesOf(const FramedStretch& laid) const;
    // A paragraph's direction where the one before it is set `before`.
    bool directionAfter(const Paragraph& paragraph, bool before) const;
    // The directions of the paragraphs from `from` on that take theirs from the ones before them.
    void passDirectionsOn(size_t from);
    // How a paragraph's lines are aligned: an empty one set right to left as Pango aligns it then
    // (laid out alone it holds no letter to set it so).
    TextAlignment alignmentOf(const Paragraph& paragraph) const;
    // It holds an embedding, override or isolate: it is laid out whole.
    bool isLaidOutWhole(const Paragraph& paragraph) const;
    // Bytes [from, to) of a paragraph framed to be laid out alone.
    FramedStretch frame(const Paragraph& paragraph, size_t from, size_t to) const;
    ParagraphLetters lettersOf(const Paragraph& paragraph) const { return {&letters_, text_, paragraph.start}; }
    // The lines of a paragraph laid out alone from a line's start (at `top` of it) to some way past
    // `past`: a window's last two lines may end where it cuts their words, and are left out but at
    // the paragraph's end.
    Laid layOutFrom(const Paragraph& paragraph, size_t from, double top, size_t past) const;
    // The paragraphs from a paragraph's start to the one that ends at or after `until`, each laid
    // out whole.
    std::vector<Paragraph> paragraphsFrom(size_t begin, size_t until) const;
    // After an edit made bytes [start, end) of a paragraph (in it, from its start): its lines from
    // the first the edit may have moved, a window of them. `before` are the lines its text before
    // the edit stood in (none where it begins in the edit), `after` those its text after the edit
    // stood in, moved with it (none where it ends in the edit), with the seams between runs of them
    // (indices in `after`): they stand in until a new line begins where one of them does.
    void layOutLinesAfterEdit(Paragraph& paragraph, const std::vector<TextLine>& before, size_t start, size_t end,
                              const std::vector<TextLine>& after, const std::vector<size_t>& afterSeams);
    // The next window of a paragraph's lines after its settled ones.
    void layOutOn(Paragraph& paragraph);
    // New lines after the settled ones: the lines that stood after them are the paragraph's again
    // from one a new line begins at; else those past the new lines go on standing in.
    void settleWith(Paragraph& paragraph, const Laid& laid);
    // Where a paragraph an edit made has its first letter (from its start), read about the edit:
    // bytes [start, end) of it are new; before them it is as `head` was (the paragraph it begins as,
    // where it does), past them as `tail` was past `oldEnd` (the one it ends as, where it does).
    size_t firstLetterAfterEdit(const Paragraph& paragraph, const Paragraph* head, const Paragraph* tail, size_t start,
                                size_t end, size_t oldEnd, size_t newEnd) const;
    // Lines `first` to `last` of a settled stretch of a paragraph, and the lines a layout of them
    // alone needs around them to lay them out as the whole paragraph does (else the whole
    // paragraph); it may settle lines past them for that.
    Window windowAround(Paragraph& paragraph, size_t first, size_t last);
    void placeParagraphs();
    size_t paragraphAtByte(size_t index) const;
    size_t paragraphAtHeight(double y) const;
    std::string_view textOf(const Paragraph& paragraph) const;

    const std::string& text_;
    Style style_;
    std::vector<Paragraph> paragraphs_;
    DirectionEmbeddings embeddings_;
    LetterBlocks letters_;
};

}  // namespace ui
