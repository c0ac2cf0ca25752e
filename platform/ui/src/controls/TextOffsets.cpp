/*
 * Finds where a UTF-16 unit position falls in UTF-8 bytes, and back, without counting from the
 * text's start. It keeps an ascending list of marks, each a character start paired with the UTF-16
 * units before it, set about every kSpacing bytes. Each conversion binary-searches the nearest
 * mark and decodes only from there. reset rebuilds every mark and the length. replace changes the
 * text itself and shifts the marks after the edit, so between calls the text must change only
 * through these two.
 */
#include "controls/TextOffsets.h"

#include <foundation/Utf.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace ui {
namespace {

// How far apart the marks stand, in bytes: a conversion counts at most about twice as far.
constexpr size_t kSpacing = 512;

}  // namespace

bool beginsCharacter(std::string_view text, size_t index) {
    // A trail byte looks like 10xxxxxx. Any index at or past the end counts as a start, which is
    // what stops the loop in characterStartAtOrAfter at text.size().
    return index >= text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

size_t characterStartAtOrBefore(std::string_view text, size_t index) {
    index = std::min(index, text.size());
    while (index > 0 && !beginsCharacter(text, index)) --index;
    return index;
}

size_t characterStartAtOrAfter(std::string_view text, size_t index) {
    index = std::min(index, text.size());
    while (!beginsCharacter(text, index)) ++index;
    return index;
}

TextOffsets::TextOffsets() : marks_(1) {}

void TextOffsets::reset(std::string_view text) {
    // One mark at byte 0 with 0 units; markBetween adds the rest and returns the whole text's
    // units.
    marks_.assign(1, Mark{});
    length_ = markBetween(text, 1, 0, 0, text.size());
}

void TextOffsets::replace(std::string& text, size_t start, size_t end, std::string_view replacement) {
    // Both locations are read before text.replace, while the marks and bytes still describe the
    // old text.
    const size_t removed = locationOf(text, end) - locationOf(text, start);
    const size_t added = foundation::utf::utf16Length(replacement);
    text.replace(start, end - start, replacement);
    const size_t newEnd = start + replacement.size();
    // The marks inside the replaced bytes go; those after move with the text they stand in.
    const size_t before = markAtOrBefore(start);
    auto after = std::lower_bound(marks_.begin() + std::ptrdiff_t(before) + 1, marks_.end(), end,
                                  [](const Mark& mark, size_t index) { return mark.byte < index; });
    after = marks_.erase(marks_.begin() + std::ptrdiff_t(before) + 1, after);
    for (auto it = after; it != marks_.end(); ++it) {
        // Marks at or past end shift by the size change; with end 10 and newEnd 14, a mark at byte
        // 600 moves to 604.
        it->byte = it->byte - end + newEnd;
        it->units = it->units - removed + added;
    }
    length_ = length_ - removed + added;
    // A long text put in, or many small ones, would leave a wide gap between two marks.
    const Mark from = marks_[before];
    const size_t to = before + 1 < marks_.size() ? marks_[before + 1].byte : text.size();
    // The return value is not needed here because length_ is already updated.
    if (to - from.byte > 2 * kSpacing) markBetween(text, before + 1, from.byte, from.units, to);
}

size_t TextOffsets::markBetween(std::string_view text, size_t at, size_t from, size_t units, size_t to) {
    std::vector<Mark> added;
    for (size_t next = from + kSpacing; next < to; next += kSpacing) {
        while (next < to && !beginsCharacter(text, next)) ++next;
        if (next >= to) break;
        units += foundation::utf::utf16Length(text.substr(from, next - from));
        added.push_back({next, units});
        from = next;
    }
    marks_.insert(marks_.begin() + std::ptrdiff_t(at), added.begin(), added.end());
    return units + foundation::utf::utf16Length(text.substr(from, to - from));
}

size_t TextOffsets::markAtOrBefore(size_t index) const {
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), index,
                                        [](size_t value, const Mark& mark) { return value < mark.byte; });
    // Every path keeps the mark at byte 0, so upper_bound never returns begin and the minus one
    // stays in range.
    return size_t(after - marks_.begin()) - 1;
}

size_t TextOffsets::byteOf(std::string_view text, size_t location) const {
    if (location >= length_) return text.size();
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), location,
                                        [](size_t value, const Mark& mark) { return value < mark.units; });
    // Units ascend with bytes, so the same search works on units, and the 0-unit first mark is
    // always found.
    const Mark& mark = *(after - 1);
    // Counted as foundation::utf counts: ICU's decoding, an ill-formed part one U+FFFD.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t size = int64_t(text.size());
    int64_t at = int64_t(mark.byte);
    for (size_t units = mark.units; at < size;) {
        int64_t next = at;
        UChar32 c;
        U8_NEXT(bytes, next, size, c);
        units += c < 0 ? 1 : size_t(U16_LENGTH(c));
        // A 4-byte character adds 2 units. If location is its second unit, units passes location
        // before at moves, so the pair's start is returned.
        if (units > location) break;
        at = next;
    }
    return size_t(at);
}

size_t TextOffsets::locationOf(std::string_view text, size_t index) const {
    index = std::min(index, text.size());
    const Mark& mark = marks_[markAtOrBefore(index)];
    return mark.units + foundation::utf::utf16Length(text.substr(mark.byte, index - mark.byte));
}

}  // namespace ui
