// Text written right to left takes its direction, and that of the digits, signs and brackets about
// it, from far away: the bidirectional algorithm reads a whole paragraph. Its first letter of either
// direction sets the paragraph's; a sign takes the direction of the letters on either side of it,
// however far they are; a digit that of the letter before it; a bracket that of the text its pair
// holds. A stretch of a paragraph is laid out alone between invisible marks that stand for what lies
// past its cuts, so that its characters take the directions the whole paragraph gives them: a key in
// a long paragraph of mixed directions lays out what it lays out in a short one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Where a text holds embeddings, overrides and isolates, kept as the text is edited: their
// directions nest over any length of text, so a paragraph holding one is laid out whole.
class DirectionEmbeddings {
public:
    void reset(std::string_view text);
    // Bytes [start, oldEnd) of the text became bytes [start, newEnd) of `text`.
    void edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd);
    bool anyIn(size_t from, size_t to) const;

private:
    std::vector<size_t> at_;   // ascending
};

class LetterBlocks;

// How many characters the rules' classes were read of so far: what reading the directions about an
// edit took, counted (main thread only).
size_t charactersClassified();

// The letters a search looks for: of either direction, or of one.
enum class LetterKind { Any, LeftToRight, RightToLeft };
inline LetterKind lettersWritten(bool rightToLeft) {
    return rightToLeft ? LetterKind::RightToLeft : LetterKind::LeftToRight;
}

// The byte of the first letter of either direction (or of `kind`) in bytes [from, to) of a text
// (npos where there is none): a paragraph takes its direction from its first. Read character by
// character.
size_t firstLetterIn(std::string_view text, size_t from, size_t to, LetterKind kind = LetterKind::Any);
// The byte of the last letter (of `kind`) in bytes [from, at) of a text (npos where there is none),
// read back character by character.
size_t lastLetterWalkingIn(std::string_view text, size_t from, size_t at, LetterKind kind = LetterKind::Any);

// What bytes [from, to) of a text hold that the directions of others are read from: its first and
// last letter (npos where none), whether nothing but figures (European digits, the signs read with
// them and spaces: all set alike by the last letter before them), and whether nothing but digits;
// which directions its letters are written in, and whether it holds what parts a run of words of
// one direction from the text about it (a bracket, whose pair may lie outside; a tab or a
// paragraph's end) or an Arabic digit (which parts a run of words written left to right).
struct ClassesIn {
    size_t firstLetter = std::string_view::npos;
    size_t lastLetter = std::string_view::npos;
    bool onlyFigures = true;
    bool onlyEuropeanDigits = true;
    bool leftToRightLetters = false;
    bool rightToLeftLetters = false;
    bool partsRuns = false;
    bool arabicDigits = false;
    // Nothing but words written `rightToLeft`, their spaces, signs and digits (elidableWordsBetween).
    bool onlyWordsWritten(bool rightToLeft) const {
        return !partsRuns && (rightToLeft ? !leftToRightLetters : !rightToLeftLetters && !arabicDigits);
    }
};
ClassesIn classesIn(std::string_view text, size_t from, size_t to);

// Where a paragraph's letters are found: in the blocks kept over the whole text it is part of (it
// begins at byte `offset` of `text`), else by reading the paragraph.
struct ParagraphLetters {
    const LetterBlocks* blocks = nullptr;
    std::string_view text;
    size_t offset = 0;
    // The last letter (of `kind`) before byte `at` of the paragraph, npos where none.
    size_t lastBefore(std::string_view paragraph, size_t at, LetterKind kind = LetterKind::Any) const;
    // The first letter (of `kind`) from byte `at` of the paragraph on, npos where none.
    size_t firstFrom(std::string_view paragraph, size_t at, LetterKind kind = LetterKind::Any) const;
};

// Bytes [from, to) of a paragraph left out of a stretch's layout (none where empty): a middle that
// sets nothing of what lies about it, as figures far from sight do (elidableBetween).
struct Elided {
    size_t from = 0;
    size_t to = 0;
    bool isEmpty() const { return from >= to; }
    size_t size() const { return isEmpty() ? 0 : to - from; }
};

// A middle of bytes [from, to) of a paragraph, beginning near `from` and ending near `to`, that a
// stretch may leave out: figures only, so that what lies on either side takes the same directions
// and shows in the same order without it. Whole amounts and the spaces after them (a space before
// it and before its end, a digit after both), or digits alone inside one number. Found only where
// the letters are in blocks (else empty).
Elided elidableBetween(std::string_view paragraph, size_t from, size_t to, const ParagraphLetters& letters);
// The same of words written `rightToLeft` inside a line set the other way (a reply's subject after
// "Re: "): a middle of whole words, a space before it and before its end and a letter written so
// after both, holding no letter of the line's direction, bracket or tab (nor, written left to
// right, an Arabic digit). The characters on either side take the levels they take with it, and
// it sets none of them that would join them into one run where it parts them: what lies on either
// side shows in the same order without it. Found only where the letters are in blocks.
Elided elidableWordsBetween(std::string_view paragraph, size_t from, size_t to, const ParagraphLetters& letters,
                            bool rightToLeft);
// Whether the letter at a byte is written right to left.
bool isRightToLeftLetter(std::string_view text, size_t at);
// Whether byte `at` of a text (a character start inside it) stands between two letters: a stretch
// cut there reads nothing of what lies past the cut.
bool standsBetweenLetters(std::string_view text, size_t at);
// Whether a cut at byte `at` of a text (a character start) leaves the characters on either side
// read as they are read together: not inside a number's signs (a separator between its digits, a
// currency or percent sign at it) nor before a mark on a letter. Between two digits it does.
bool separatesReading(std::string_view text, size_t at);
// Whether the character at byte `at` is a space (whitespace the rules set by what is about it).
bool isSpaceAt(std::string_view text, size_t at);
// Whether byte `at` of a text stands beside a letter of the given direction: in a line of that
// direction, a cut there parts the line (the text before on one side, the text after on the other).
bool standsBesideLetterOf(std::string_view text, size_t at, bool rightToLeft);

// What a stretch laid out alone is for: lines wrapped at a width, each set in its order alone (the
// text view's), or one line, of which it shows as one block (a scrolled field's).
enum class StretchUseKind { WrappedLines, OneLine };

// Bytes [from, to) of a paragraph (character starts) as laid out alone: between marks that make its
// characters take the directions the whole paragraph gives them; bare where the stretch and what is
// about it are all set in the paragraph's direction (a text with no right-to-left letter). Reads
// the paragraph about the cuts only; the paragraph must hold no embedding (DirectionEmbeddings).
class FramedStretch {
public:
    // Which cut could not be framed: the stretch must reach further that way (at a cut between two
    // digits or signs the rules read together, across a bracket's pair where that pair could turn
    // it, or, for one line, where a run set in the other direction goes on past the cut).
    enum class FaultKind { None, AtStart, AtEnd };

    // The stretch framed and checked for its use; `elided` (inside it, from elidableBetween) left out.
    static FramedStretch frame(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                               StretchUseKind use, ParagraphLetters letters = {}, Elided elided = {});
    // The stretch framed without the checks, for one line: one chosen before with frame().
    static FramedStretch marked(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                                ParagraphLetters letters = {}, Elided elided = {});

    FaultKind fault() const { return fault_; }
    // What is laid out: the marks, the stretch's bytes, the marks after.
    std::string_view text() const { return owned_.empty() ? bare_ : std::string_view(owned_); }
    size_t from() const { return from_; }
    size_t to() const { return to_; }
    // Where the signs that end the stretch begin (past its last letter or digit). Wrapped, they are
    // set as the paragraph's end would set them: they belong to a line laid out for the lines before.
    size_t signsFrom() const { return signsFrom_; }
    // A byte of the paragraph in the stretch as a byte of text() (one left out: where the two sides
    // meet), and a byte of text() as one of the paragraph (a mark at the stretch's nearer end; where
    // the two sides meet, the end of the first).
    size_t framedIndex(size_t index) const;
    size_t paragraphIndex(size_t framed) const;
    const Elided& elided() const { return elided_; }
    // One line, checked: whether the stretch holds the line's left (right) end, and whether the text
    // before it lies to its left.
    bool holdsLeftEnd() const { return holdsLeftEnd_; }
    bool holdsRightEnd() const { return holdsRightEnd_; }
    bool beforeIsLeft() const { return beforeIsLeft_; }

private:
    FramedStretch(std::string_view paragraph, bool rightToLeft, size_t from, size_t to, StretchUseKind use,
                  const ParagraphLetters& letters, Elided elided);
    void check(std::string_view paragraph, bool rightToLeft, StretchUseKind use);
    // The stretch's bytes laid out: all but those left out.
    size_t laidBytes() const { return to_ - from_ - elided_.size(); }

    size_t from_ = 0;
    size_t to_ = 0;
    Elided elided_;
    std::string_view bare_;   // the stretch, where no mark is laid out with it and none of it is left out
    std::string owned_;       // marks, stretch and marks, where some are
    size_t lead_ = 0;         // bytes of marks before the stretch
    size_t signsFrom_ = 0;
    FaultKind fault_ = FaultKind::None;
    bool plain_ = false;      // every character is set in the paragraph's direction
    bool holdsLeftEnd_ = false;
    bool holdsRightEnd_ = false;
    bool beforeIsLeft_ = true;
};

}  // namespace ui
