/*
 * Keeps a text cut into blocks of about kBlockBytes bytes, each starting on a character boundary
 * and carrying a summary of the character classes in it, so that letter searches and range checks
 * can skip whole blocks. Blocks stay in order, each starting where the previous one ends. reset
 * sums up the whole text. edited sums up again only the blocks around an edit and shifts the
 * offsets of the blocks after it. Searches use a block's stored summary when the block lies wholly
 * in the range, and read the text itself for the parts cut by the range's ends.
 */
#include "controls/LetterBlocks.h"

#include <algorithm>

#include "controls/RightToLeft.h"
#include "controls/TextOffsets.h"

namespace ui {
namespace {

// A block's bytes: a search reads at most this many characters of one.
constexpr size_t kBlockBytes = 1024;

}  // namespace

void LetterBlocks::reset(std::string_view text) {
    blocks_.clear();
    sumUp(text, 0, text.size(), 0);
}

void LetterBlocks::edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd) {
    // With no blocks yet, the whole text is summed up anew.
    if (blocks_.empty()) return reset(text);
    // The blocks the edit touches (the one it ends in too: the text after it moved) are summed up
    // again from the new text, with a short one beside them, so that blocks do not crumble.
    size_t first = blockAt(start), last = blockAt(oldEnd);
    // A neighbour shorter than half a block is merged into the range that is summed up again.
    if (first > 0 && blocks_[first - 1].end - blocks_[first - 1].start < kBlockBytes / 2) --first;
    if (last + 1 < blocks_.size() && blocks_[last + 1].end - blocks_[last + 1].start < kBlockBytes / 2) ++last;
    const size_t from = blocks_[first].start;
    // The range's new end is the last touched block's end moved by the edit's change in length:
    // replacing bytes 10..20 with 5 bytes moves an end of 1024 to 1009.
    const size_t to = blocks_[last].end - oldEnd + newEnd;
    for (size_t i = last + 1; i < blocks_.size(); ++i) {
        Block& block = blocks_[i];
        block.start = block.start - oldEnd + newEnd;
        block.end = block.end - oldEnd + newEnd;
        // A block with no letter keeps npos unshifted.
        if (block.classes.firstLetter != std::string_view::npos) {
            block.classes.firstLetter = block.classes.firstLetter - oldEnd + newEnd;
            block.classes.lastLetter = block.classes.lastLetter - oldEnd + newEnd;
        }
    }
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(first), blocks_.begin() + std::ptrdiff_t(last) + 1);
    sumUp(text, from, to, first);
}

void LetterBlocks::sumUp(std::string_view text, size_t from, size_t to, size_t at) {
    std::vector<Block> added;
    while (from < to) {
        // Pieces as even as a kilobyte's cuts make them.
        const size_t pieces = (to - from + kBlockBytes - 1) / kBlockBytes;
        const size_t end = characterStartAtOrAfter(text.substr(0, to), from + (to - from) / pieces);
        // Taking the max with from + 1 keeps a block from ending where it starts when the even cut
        // falls on from.
        const size_t blockEnd = characterStartAtOrAfter(text.substr(0, to), std::max(end, from + 1));
        const Block block{from, blockEnd, classesIn(text, from, blockEnd)};
        added.push_back(block);
        from = block.end;
    }
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(at), added.begin(), added.end());
}

size_t LetterBlocks::blockAt(size_t index) const {
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                        [](size_t value, const Block& block) { return value < block.start; });
    // Gives the last block starting at or before index; an index before the first start gives
    // block 0.
    return after == blocks_.begin() ? 0 : size_t(after - blocks_.begin()) - 1;
}

bool LetterBlocks::holdsLetterOf(const Block& block, LetterKind kind) {
    switch (kind) {
        case LetterKind::LeftToRight: return block.classes.leftToRightLetters;
        case LetterKind::RightToLeft: return block.classes.rightToLeftLetters;
        case LetterKind::Any: break;
    }
    return block.classes.firstLetter != std::string_view::npos;
}

size_t LetterBlocks::lastLetterIn(std::string_view text, size_t from, size_t at, LetterKind kind) const {
    if (from >= at || blocks_.empty()) return std::string_view::npos;
    // Walks blocks backward from the one holding the last byte before at, and stops after a block
    // that starts at or before from.
    for (size_t i = blockAt(at - 1);; --i) {
        const Block& block = blocks_[i];
        if (holdsLetterOf(block, kind)) {
            // Whole before `at`: its last letter (of either direction); else read back from `at`
            // to its start.
            const size_t letter =
                block.end <= at && kind == LetterKind::Any
                    ? block.classes.lastLetter
                    : lastLetterWalkingIn(text, std::max(block.start, from), std::min(block.end, at), kind);
            // A letter found before from lies outside the range and ends the search with npos.
            if (letter != std::string_view::npos) return letter >= from ? letter : std::string_view::npos;
        }
        if (i == 0 || block.start <= from) return std::string_view::npos;
    }
}

size_t LetterBlocks::firstLetterIn(std::string_view text, size_t from, size_t to, LetterKind kind) const {
    if (from >= to || blocks_.empty()) return std::string_view::npos;
    for (size_t i = blockAt(from); i < blocks_.size() && blocks_[i].start < to; ++i) {
        const Block& block = blocks_[i];
        if (!holdsLetterOf(block, kind)) continue;
        // Mirrors lastLetterIn: the stored first letter is used only for a block starting inside
        // the range when any direction will do.
        const size_t letter = block.start >= from && kind == LetterKind::Any
                                  ? block.classes.firstLetter
                                  : ui::firstLetterIn(text, std::max(block.start, from), std::min(block.end, to), kind);
        // A letter at or past to lies outside the range and ends the search with npos.
        if (letter != std::string_view::npos) return letter < to ? letter : std::string_view::npos;
    }
    return std::string_view::npos;
}

template <class Has>
bool LetterBlocks::anyIn(std::string_view text, size_t from, size_t to, Has has) const {
    if (from >= to || blocks_.empty()) return false;
    for (size_t i = blockAt(from); i < blocks_.size() && blocks_[i].start < to; ++i) {
        const Block& block = blocks_[i];
        // Whole blocks use their stored summary; blocks cut by the range's ends are summarized
        // from the text for just the overlap.
        const bool whole = block.start >= from && block.end <= to;
        if (has(whole ? block.classes : classesIn(text, std::max(block.start, from), std::min(block.end, to)))) return true;
    }
    return false;
}

bool LetterBlocks::holdsOnlyFiguresIn(std::string_view text, size_t from, size_t to) const {
    // True when no part of the range lacks the property, so an empty range counts as holding only
    // figures.
    return !anyIn(text, from, to, [](const ClassesIn& in) { return !in.onlyFigures; });
}

bool LetterBlocks::holdsOnlyEuropeanDigitsIn(std::string_view text, size_t from, size_t to) const {
    return !anyIn(text, from, to, [](const ClassesIn& in) { return !in.onlyEuropeanDigits; });
}

bool LetterBlocks::holdsOnlyWordsIn(std::string_view text, size_t from, size_t to, bool rightToLeft) const {
    return !anyIn(text, from, to, [&](const ClassesIn& in) { return !in.onlyWordsWritten(rightToLeft); });
}

}  // namespace ui
