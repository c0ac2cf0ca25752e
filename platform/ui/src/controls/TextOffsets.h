// Where a place of a text entry's text, counted in UTF-16 units as the platform counts it, lies in
// the text's UTF-8 bytes, and back, without counting from the text's start: a key in a text of a
// million characters converts its caret as quickly as in a short one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Whether a character begins at byte `index` of a UTF-8 text (at its end too): no decoding, not
// even of ill-formed bytes, carries on into a byte that is not a trail byte.
bool beginsCharacter(std::string_view text, size_t index);
// The byte where the character holding byte `index` begins, and where the next one begins.
size_t characterStartAtOrBefore(std::string_view text, size_t index);
size_t characterStartAtOrAfter(std::string_view text, size_t index);

// Main thread only. Belongs to an entry, whose text it is handed with each call and of whose every
// change it is told (reset, or replace, which makes the change). Counts as foundation::utf does:
// an ill-formed part of the bytes is one U+FFFD.
class TextOffsets {
public:
    TextOffsets();

    // The text is new.
    void reset(std::string_view text);
    // Replaces bytes [start, end) of the text (character boundaries) with `replacement`.
    void replace(std::string& text, size_t start, size_t end, std::string_view replacement);

    // The byte at which the character holding UTF-16 unit `location` begins (inside a surrogate
    // pair: the pair's start); the text's size at or past its end.
    size_t byteOf(std::string_view text, size_t location) const;
    // The UTF-16 units before byte `index` (a character boundary).
    size_t locationOf(std::string_view text, size_t index) const;
    // The text's length in UTF-16 units.
    size_t length() const { return length_; }

private:
    // A place where a character begins, and the units before it.
    struct Mark {
        size_t byte = 0;
        size_t units = 0;
    };
    // Marks every few hundred bytes of text [from, to) after the mark at `from` (`units` before
    // it), up to the one at `to`; returns the units before `to`.
    size_t markBetween(std::string_view text, size_t at, size_t from, size_t units, size_t to);
    // The last mark at or before a byte.
    size_t markAtOrBefore(size_t index) const;

    std::vector<Mark> marks_;   // ascending; the first at the text's start
    size_t length_ = 0;
};

}  // namespace ui
