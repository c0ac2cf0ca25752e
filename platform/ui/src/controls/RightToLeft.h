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

// The byte of the first letter of either direction in bytes [from, to) of a text (npos where there
// is none): a paragraph takes its direction from its first. Read character by character.
size_t firstLetterIn(std::string_view text, size_t from, size_t to);
// The byte of the last letter in bytes [from, at) of a text (npos where there is none), read back
// character by character.
size_t lastLetterWalkingIn(std::string_view text, size_t from, size_t at);

// Where a paragraph's letters are found: in the blocks kept over the whole text it is part of (it
// begins at byte `offset` of `text`), else by reading the paragraph.
struct ParagraphLetters {
    const LetterBlocks* blocks = nullptr;
    std::string_view text;
    size_t offset = 0;
    // The last letter before byte `at` of the paragraph, npos where none.
    size_t lastBefore(std::string_view paragraph, size_t at) const;
};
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

    // The stretch framed and checked for its use.
    static FramedStretch frame(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                               StretchUseKind use, ParagraphLetters letters = {});
    // The stretch framed without the checks, for one line: one chosen before with frame().
    static FramedStretch marked(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                                ParagraphLetters letters = {});

    FaultKind fault() const { return fault_; }
    // What is laid out: the marks, the stretch's bytes, the marks after.
    std::string_view text() const { return owned_.empty() ? bare_ : std::string_view(owned_); }
    size_t from() const { return from_; }
    size_t to() const { return to_; }
    // Where the signs that end the stretch begin (past its last letter or digit). Wrapped, they are
    // set as the paragraph's end would set them: they belong to a line laid out for the lines before.
    size_t signsFrom() const { return signsFrom_; }
    // A byte of the paragraph in the stretch as a byte of text(), and a byte of text() as one of the
    // paragraph (a mark at the stretch's nearer end).
    size_t framedIndex(size_t index) const { return index - from_ + lead_; }
    size_t paragraphIndex(size_t framed) const;
    // One line, checked: whether the stretch holds the line's left (right) end, and whether the text
    // before it lies to its left.
    bool holdsLeftEnd() const { return holdsLeftEnd_; }
    bool holdsRightEnd() const { return holdsRightEnd_; }
    bool beforeIsLeft() const { return beforeIsLeft_; }

private:
    FramedStretch(std::string_view paragraph, bool rightToLeft, size_t from, size_t to, StretchUseKind use,
                  const ParagraphLetters& letters);
    void check(std::string_view paragraph, bool rightToLeft, StretchUseKind use);

    size_t from_ = 0;
    size_t to_ = 0;
    std::string_view bare_;   // the stretch, where no mark is laid out with it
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
