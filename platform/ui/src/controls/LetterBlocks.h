// Where a text's letters of either direction lie, and where it holds nothing but figures, kept as
// the text is edited. The direction of a digit or a sign is read from the last letter before it,
// however far back that is: a pasted text of figures may hold none for a hundred thousand
// characters. The text is summed up in blocks of about a kilobyte, each knowing its first and last
// letter and whether it holds nothing but figures or digits (ClassesIn), so that a search reads at
// most a block's characters at each end and steps over the others.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "controls/RightToLeft.h"

namespace ui {

// Main thread only. Belongs to an entry's layout, whose text it is handed with each call and of
// whose every change it is told (reset, edited).
class LetterBlocks {
public:
    void reset(std::string_view text);
    // Bytes [start, oldEnd) of the text became bytes [start, newEnd) of `text` (character starts).
    void edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd);

    // The byte of the last letter (of `kind`) in bytes [from, at) of the text, npos where there is
    // none.
    size_t lastLetterIn(std::string_view text, size_t from, size_t at, LetterKind kind = LetterKind::Any) const;
    // The byte of the first letter (of `kind`) in bytes [from, to) of the text, npos where there is
    // none.
    size_t firstLetterIn(std::string_view text, size_t from, size_t to, LetterKind kind = LetterKind::Any) const;
    // Whether bytes [from, to) of the text hold nothing but figures; nothing but European digits
    // (ClassesIn).
    bool holdsOnlyFiguresIn(std::string_view text, size_t from, size_t to) const;
    bool holdsOnlyEuropeanDigitsIn(std::string_view text, size_t from, size_t to) const;
    // Whether they hold nothing but words written `rightToLeft` (ClassesIn::onlyWordsWritten).
    bool holdsOnlyWordsIn(std::string_view text, size_t from, size_t to, bool rightToLeft) const;

private:
    struct Block {
        size_t start = 0;
        size_t end = 0;
        ClassesIn classes;   // bytes of the text
    };
    // Whether any of bytes [from, to) of the text has what `has` finds in a block's classes (read
    // for the bytes of a block only partly among them).
    template <class Has>
    bool anyIn(std::string_view text, size_t from, size_t to, Has has) const;
    // Blocks for bytes [from, to) of the text (character starts), inserted at `at`.
    void sumUp(std::string_view text, size_t from, size_t to, size_t at);
    // The block holding byte `index` (the last one for the text's end).
    size_t blockAt(size_t index) const;
    // Whether a block holds a letter of `kind`.
    static bool holdsLetterOf(const Block& block, LetterKind kind);

    std::vector<Block> blocks_;   // in order, covering the text; none for an empty one
};

}  // namespace ui
