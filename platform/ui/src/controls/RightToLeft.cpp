#include "controls/RightToLeft.h"

#include <fribidi.h>
#include <glib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "controls/LetterBlocks.h"
#include "controls/TextOffsets.h"

namespace ui {
namespace {

// Marks of no width that the rules read as letters of a direction.
constexpr std::string_view kLeftToRightMark = "\u200E";
constexpr std::string_view kRightToLeftMark = "\u200F";
constexpr std::string_view kArabicLetterMark = "\u061C";

// A character of a text and how the rules read it; an ill-formed byte is one of its own, a neutral
// sign (it is laid out as U+FFFD).
struct BidiCharacter {
    size_t at = 0;
    size_t end = 0;
    FriBidiChar code = 0xFFFD;
    FriBidiCharType type = FRIBIDI_TYPE_ON;
};

size_t classified = 0;   // main thread only: charactersClassified()

BidiCharacter bidiCharacterAt(std::string_view text, size_t at) {
    ++classified;
    const gunichar c = g_utf8_get_char_validated(text.data() + at, gssize(text.size() - at));
    if (c > 0x10FFFF) return {at, at + 1};
    return {at, size_t(g_utf8_next_char(text.data() + at) - text.data()), c, fribidi_get_bidi_type(c)};
}

// The character that ends at byte `at` (past the text's start, where a character begins).
BidiCharacter bidiCharacterBefore(std::string_view text, size_t at) {
    const BidiCharacter c = bidiCharacterAt(text, characterStartAtOrBefore(text, at - 1));
    return c.end == at ? c : bidiCharacterAt(text, at - 1);
}

bool isLetter(FriBidiCharType type) { return FRIBIDI_IS_LETTER(type); }

bool isLetterOf(FriBidiCharType type, LetterKind kind) {
    if (!isLetter(type)) return false;
    return kind == LetterKind::Any || bool(FRIBIDI_IS_RTL(type)) == (kind == LetterKind::RightToLeft);
}

// The last letter before byte `at`, if any.
std::optional<BidiCharacter> lastLetterBefore(std::string_view paragraph, size_t at, const ParagraphLetters& letters) {
    const size_t letter = letters.lastBefore(paragraph, at);
    if (letter == std::string_view::npos) return std::nullopt;
    return bidiCharacterAt(paragraph, letter);
}

// Whether the signs about a digit read it as right to left: an Arabic digit always, a European one
// but after a letter written left to right (the paragraph's start counts as a letter of its own
// direction); one after an Arabic letter is an Arabic digit.
bool digitReadsRightToLeft(std::string_view paragraph, const BidiCharacter& digit, bool rightToLeft,
                           const ParagraphLetters& letters) {
    if (digit.type == FRIBIDI_TYPE_AN) return true;
    const std::optional<BidiCharacter> letter = lastLetterBefore(paragraph, digit.at, letters);
    return letter ? bool(FRIBIDI_IS_RTL(letter->type)) : rightToLeft;
}

// A bracket the rules may pair: its pair's text may set its direction, as a letter's.
bool isBracket(const BidiCharacter& c) { return c.type == FRIBIDI_TYPE_ON && fribidi_get_bracket(c.code) != FRIBIDI_NO_BRACKET; }

// The direction the signs just before byte `at` take from the last letter or digit before them
// (the paragraph's own at its start), signs and spaces between read through; none where a bracket
// comes first.
std::optional<bool> signsBeforeReadRightToLeft(std::string_view paragraph, size_t at, bool rightToLeft,
                                               const ParagraphLetters& letters) {
    while (at > 0) {
        const BidiCharacter c = bidiCharacterBefore(paragraph, at);
        if (isLetter(c.type)) return FRIBIDI_IS_RTL(c.type);
        if (FRIBIDI_IS_NUMBER(c.type)) return digitReadsRightToLeft(paragraph, c, rightToLeft, letters);
        if (isBracket(c)) return std::nullopt;
        at = c.at;
    }
    return rightToLeft;
}

// The direction the signs just before byte `at` take from the first letter or digit from there on.
std::optional<bool> signsAfterReadRightToLeft(std::string_view paragraph, size_t at, bool rightToLeft,
                                              const ParagraphLetters& letters) {
    while (at < paragraph.size()) {
        const BidiCharacter c = bidiCharacterAt(paragraph, at);
        if (isLetter(c.type)) return FRIBIDI_IS_RTL(c.type);
        if (FRIBIDI_IS_NUMBER(c.type)) return digitReadsRightToLeft(paragraph, c, rightToLeft, letters);
        if (isBracket(c)) return std::nullopt;
        at = c.end;
    }
    return rightToLeft;
}

std::string_view markOf(bool rightToLeft) { return rightToLeft ? kRightToLeftMark : kLeftToRightMark; }

// Whether a character sets the paragraph's direction for a bracket whose pair holds it: a letter of
// that direction (right to left, an Arabic digit too; a European one may be read left to right).
bool holdsParagraphDirection(FriBidiCharType type, bool rightToLeft) {
    if (!rightToLeft) return type == FRIBIDI_TYPE_LTR;
    return FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_AN;
}

// The level a letter stands at (-1 for a character that is not one: its level is read from about it).
int levelOfLetter(const BidiCharacter& c, bool rightToLeft) {
    if (!isLetter(c.type)) return -1;
    if (FRIBIDI_IS_RTL(c.type)) return 1;
    return rightToLeft ? 2 : 0;
}

// Whether the rules read two neighbouring characters together, so that a cut between them reads
// them otherwise: a separator or terminator beside a digit or another such sign, a mark on what
// it follows. Two digits are not: each keeps its kind whatever the other is.
bool readTogether(FriBidiCharType before, FriBidiCharType after) {
    if (after == FRIBIDI_TYPE_NSM) return true;
    return FRIBIDI_IS_WEAK(before) && FRIBIDI_IS_WEAK(after) && !(FRIBIDI_IS_NUMBER(before) && FRIBIDI_IS_NUMBER(after));
}

bool isEmbeddingAt(std::string_view text, size_t at) {
    if (at + 3 > text.size() || static_cast<unsigned char>(text[at]) != 0xE2) return false;
    const auto second = static_cast<unsigned char>(text[at + 1]), third = static_cast<unsigned char>(text[at + 2]);
    // U+202A to U+202E (embeddings, overrides and their end) and U+2066 to U+2069 (isolates).
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

void DirectionEmbeddings::reset(std::string_view text) {
    at_.clear();
    edited(text, 0, 0, text.size());
}

void DirectionEmbeddings::edited(std::string_view text, size_t start, size_t oldEnd, size_t newEnd) {
    auto first = std::lower_bound(at_.begin(), at_.end(), start);
    auto past = std::lower_bound(first, at_.end(), oldEnd);
    for (auto it = past; it != at_.end(); ++it) *it = *it - oldEnd + newEnd;
    first = at_.erase(first, past);
    // Every one is a three-byte character beginning with 0xE2: only those bytes are looked at.
    std::vector<size_t> added;
    for (size_t at = start; at < newEnd; ++at) {
        const void* lead = std::memchr(text.data() + at, 0xE2, newEnd - at);
        if (!lead) break;
        at = size_t(static_cast<const char*>(lead) - text.data());
        if (isEmbeddingAt(text.substr(0, newEnd), at)) added.push_back(at);
    }
    at_.insert(first, added.begin(), added.end());
}

bool DirectionEmbeddings::anyIn(size_t from, size_t to) const {
    const auto it = std::lower_bound(at_.begin(), at_.end(), from);
    return it != at_.end() && *it < to;
}

size_t charactersClassified() { return classified; }

size_t lastLetterWalkingIn(std::string_view text, size_t from, size_t at, LetterKind kind) {
    while (at > from) {
        const BidiCharacter c = bidiCharacterBefore(text, at);
        if (isLetterOf(c.type, kind)) return c.at;
        at = c.at;
    }
    return std::string_view::npos;
}

ClassesIn classesIn(std::string_view text, size_t from, size_t to) {
    ClassesIn in;
    for (size_t at = from; at < to;) {
        const BidiCharacter c = bidiCharacterAt(text, at);
        if (isLetter(c.type)) {
            if (in.firstLetter == std::string_view::npos) in.firstLetter = at;
            in.lastLetter = at;
            (FRIBIDI_IS_RTL(c.type) ? in.rightToLeftLetters : in.leftToRightLetters) = true;
        }
        in.partsRuns = in.partsRuns || isBracket(c) || c.type == FRIBIDI_TYPE_SS || c.type == FRIBIDI_TYPE_BS;
        in.arabicDigits = in.arabicDigits || c.type == FRIBIDI_TYPE_AN;
        in.onlyFigures = in.onlyFigures && (c.type == FRIBIDI_TYPE_EN || c.type == FRIBIDI_TYPE_ES ||
                                            c.type == FRIBIDI_TYPE_CS || c.type == FRIBIDI_TYPE_ET ||
                                            c.type == FRIBIDI_TYPE_WS);
        in.onlyEuropeanDigits = in.onlyEuropeanDigits && c.type == FRIBIDI_TYPE_EN;
        at = c.end;
    }
    return in;
}

namespace {

// How far from where it is wanted an edge of a middle left out is looked for, in bytes.
constexpr size_t kElidedEdgeSearch = 256;

// Where a middle left out may begin (`begins`) or end: whole amounts (a space before the edge, a
// digit after it), inside one number (digits on both sides), or whole words (a space before the
// edge, a letter of `words` after it). Its kind, or none.
enum class ElidedEdgeKind { None, AfterSpace, InNumber, BeforeWord };

ElidedEdgeKind elidedEdgeAt(std::string_view paragraph, size_t at, LetterKind words) {
    if (at == 0 || at >= paragraph.size()) return ElidedEdgeKind::None;
    const FriBidiCharType before = bidiCharacterBefore(paragraph, at).type, after = bidiCharacterAt(paragraph, at).type;
    if (words != LetterKind::Any && before == FRIBIDI_TYPE_WS && isLetterOf(after, words))
        return ElidedEdgeKind::BeforeWord;
    if (after != FRIBIDI_TYPE_EN) return ElidedEdgeKind::None;
    if (before == FRIBIDI_TYPE_WS) return ElidedEdgeKind::AfterSpace;
    return before == FRIBIDI_TYPE_EN ? ElidedEdgeKind::InNumber : ElidedEdgeKind::None;
}

// The first edge of the kind from byte `at` on (back from it with !forward), within the search.
size_t elidedEdgeNear(std::string_view paragraph, size_t at, bool forward, ElidedEdgeKind kind,
                      LetterKind words = LetterKind::Any) {
    const size_t start = forward ? characterStartAtOrAfter(paragraph, at) : characterStartAtOrBefore(paragraph, at);
    for (size_t edge = start; edge > 0 && edge < paragraph.size();) {
        if ((forward ? edge - start : start - edge) > kElidedEdgeSearch) break;
        if (elidedEdgeAt(paragraph, edge, words) == kind) return edge;
        edge = forward ? characterStartAtOrAfter(paragraph, edge + 1) : characterStartAtOrBefore(paragraph, edge - 1);
    }
    return std::string_view::npos;
}

}  // namespace

Elided elidableBetween(std::string_view paragraph, size_t from, size_t to, const ParagraphLetters& letters) {
    if (!letters.blocks || from >= to) return {};
    for (const ElidedEdgeKind kind : {ElidedEdgeKind::AfterSpace, ElidedEdgeKind::InNumber}) {
        const size_t begin = elidedEdgeNear(paragraph, from, true, kind);
        const size_t end = elidedEdgeNear(paragraph, to, false, kind);
        if (begin == std::string_view::npos || end == std::string_view::npos || begin >= end) continue;
        // What lies on either side reads nothing of it: figures only, set alike by the last letter
        // before them (no letter, bracket or Arabic digit parts their runs); inside a number,
        // nothing but its digits.
        const LetterBlocks& blocks = *letters.blocks;
        const size_t offset = letters.offset;
        const bool kept = kind == ElidedEdgeKind::AfterSpace
                              ? blocks.holdsOnlyFiguresIn(letters.text, offset + begin, offset + end)
                              : blocks.holdsOnlyEuropeanDigitsIn(letters.text, offset + begin, offset + end);
        if (kept) return {begin, end};
    }
    return {};
}

Elided elidableWordsBetween(std::string_view paragraph, size_t from, size_t to, const ParagraphLetters& letters,
                            bool rightToLeft) {
    if (!letters.blocks || from >= to) return {};
    const LetterKind words = lettersWritten(rightToLeft);
    const size_t begin = elidedEdgeNear(paragraph, from, true, ElidedEdgeKind::BeforeWord, words);
    const size_t end = elidedEdgeNear(paragraph, to, false, ElidedEdgeKind::BeforeWord, words);
    if (begin == std::string_view::npos || end == std::string_view::npos || begin >= end) return {};
    const size_t offset = letters.offset;
    if (!letters.blocks->holdsOnlyWordsIn(letters.text, offset + begin, offset + end, rightToLeft)) return {};
    return {begin, end};
}

size_t ParagraphLetters::firstFrom(std::string_view paragraph, size_t at, LetterKind kind) const {
    if (!blocks) return firstLetterIn(paragraph, at, paragraph.size(), kind);
    const size_t letter = blocks->firstLetterIn(text, offset + at, offset + paragraph.size(), kind);
    return letter == std::string_view::npos ? letter : letter - offset;
}

size_t ParagraphLetters::lastBefore(std::string_view paragraph, size_t at, LetterKind kind) const {
    if (!blocks) return lastLetterWalkingIn(paragraph, 0, at, kind);
    const size_t letter = blocks->lastLetterIn(text, offset, offset + at, kind);
    return letter == std::string_view::npos ? letter : letter - offset;
}

size_t firstLetterIn(std::string_view text, size_t from, size_t to, LetterKind kind) {
    for (size_t at = from; at < to;) {
        const BidiCharacter c = bidiCharacterAt(text, at);
        if (isLetterOf(c.type, kind)) return at;
        at = c.end;
    }
    return std::string_view::npos;
}

bool isRightToLeftLetter(std::string_view text, size_t at) {
    const BidiCharacter c = bidiCharacterAt(text, at);
    return isLetter(c.type) && FRIBIDI_IS_RTL(c.type);
}

bool standsBetweenLetters(std::string_view text, size_t at) {
    return at > 0 && at < text.size() && isLetter(bidiCharacterBefore(text, at).type) &&
           isLetter(bidiCharacterAt(text, at).type);
}

bool separatesReading(std::string_view text, size_t at) {
    if (at == 0 || at >= text.size()) return true;
    return !readTogether(bidiCharacterBefore(text, at).type, bidiCharacterAt(text, at).type);
}

bool isSpaceAt(std::string_view text, size_t at) {
    return at < text.size() && bidiCharacterAt(text, at).type == FRIBIDI_TYPE_WS;
}

bool standsBesideLetterOf(std::string_view text, size_t at, bool rightToLeft) {
    const auto ofDirection = [&](const BidiCharacter& c) {
        return isLetter(c.type) && bool(FRIBIDI_IS_RTL(c.type)) == rightToLeft;
    };
    return (at > 0 && ofDirection(bidiCharacterBefore(text, at))) || (at < text.size() && ofDirection(bidiCharacterAt(text, at)));
}

FramedStretch::FramedStretch(std::string_view paragraph, bool rightToLeft, size_t from, size_t to, StretchUseKind use,
                             const ParagraphLetters& letters, Elided elided)
    : from_(from), to_(to), elided_(elided), bare_(paragraph.substr(from, to - from)), signsFrom_(to) {
    // The whole paragraph is laid out as it is, but one of no letter set right to left (by the
    // paragraphs before it) is given its direction.
    if (from == 0 && to == paragraph.size() && elided.isEmpty()) {
        if (!rightToLeft || paragraph.empty() || firstLetterIn(paragraph, 0, to) != std::string_view::npos) return;
        owned_.append(kRightToLeftMark).append(bare_);
        lead_ = kRightToLeftMark.size();
        return;
    }
    // The stretch's first letter, and whether a European digit comes before it; whether each of its
    // characters is set in the paragraph's direction whatever lies about it.
    std::optional<BidiCharacter> first;
    bool digitFirst = false;
    bool plain = true;
    signsFrom_ = from;
    for (size_t at = from; at < to;) {
        if (at == elided.from && !elided.isEmpty()) at = elided.to;
        const BidiCharacter c = bidiCharacterAt(paragraph, at);
        if (!first && isLetter(c.type)) first = c;
        if (!first && c.type == FRIBIDI_TYPE_EN) digitFirst = true;
        if (isLetter(c.type) || FRIBIDI_IS_NUMBER(c.type)) signsFrom_ = c.end;
        plain = plain && (rightToLeft ? !(c.type == FRIBIDI_TYPE_LTR || FRIBIDI_IS_NUMBER(c.type))
                                      : !(FRIBIDI_IS_RTL(c.type) || c.type == FRIBIDI_TYPE_AN));
        at = c.end;
    }
    // Before the first letter, digits take their kind from the last letter before the cut, and
    // signs their direction from the last letter or digit: a mark stands for them. (Where a
    // bracket comes between, its pair may set its direction: the stretch must take it in.)
    std::string_view before;
    if (from > 0 && (!first || first->at > from)) {
        const std::optional<bool> read = signsBeforeReadRightToLeft(paragraph, from, rightToLeft, letters);
        if (!read) fault_ = FaultKind::AtStart;
        const bool signs = read.value_or(rightToLeft);
        if (digitFirst) {
            const std::optional<BidiCharacter> letter = lastLetterBefore(paragraph, from, letters);
            const FriBidiCharType kind = letter ? letter->type : rightToLeft ? FRIBIDI_TYPE_RTL : FRIBIDI_TYPE_LTR;
            // After a letter written left to right, an Arabic digit's signs read right to left while
            // the European digits take the letter's direction: no one mark stands for both.
            if (bool(FRIBIDI_IS_RTL(kind)) != signs) fault_ = FaultKind::AtStart;
            if (kind == FRIBIDI_TYPE_AL) before = kArabicLetterMark;
            else if (signs != rightToLeft) before = markOf(signs);
        } else if (signs != rightToLeft) {
            before = markOf(signs);
        }
    }
    // After the last letter or digit, signs take their direction from the first one past the cut.
    // (Wrapped, a mark after a space would begin a line of its own: the lines laid out leave the
    // signs ending them to a line they do not show.)
    std::string_view after;
    if (use == StretchUseKind::OneLine && to < paragraph.size() && signsFrom_ < to) {
        const std::optional<bool> read = signsAfterReadRightToLeft(paragraph, to, rightToLeft, letters);
        if (!read && fault_ == FaultKind::None) fault_ = FaultKind::AtEnd;
        if (read.value_or(rightToLeft) != rightToLeft) after = markOf(*read);
    }
    // The layout takes the paragraph's direction from the first letter it is given.
    const bool firstRightToLeft = !before.empty()  ? before != kLeftToRightMark
                                  : first          ? bool(FRIBIDI_IS_RTL(first->type))
                                  : !after.empty() ? after != kLeftToRightMark
                                                   : false;
    const std::string_view direction = firstRightToLeft != rightToLeft ? markOf(rightToLeft) : std::string_view();
    plain_ = plain && before.empty() && after.empty();
    if (direction.empty() && before.empty() && after.empty() && elided.isEmpty()) return;
    owned_.reserve(direction.size() + before.size() + bare_.size() + after.size());
    owned_.append(direction).append(before);
    if (elided.isEmpty()) {
        owned_.append(bare_);
    } else {
        owned_.append(paragraph.substr(from, elided.from - from)).append(paragraph.substr(elided.to, to - elided.to));
    }
    owned_.append(after);
    lead_ = direction.size() + before.size();
}

size_t FramedStretch::framedIndex(size_t index) const {
    if (elided_.isEmpty() || index <= elided_.from) return index - from_ + lead_;
    return std::max(index, elided_.to) - from_ - elided_.size() + lead_;
}

FramedStretch FramedStretch::marked(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                                    ParagraphLetters letters, Elided elided) {
    return FramedStretch(paragraph, rightToLeft, from, to, StretchUseKind::OneLine, letters, elided);
}

FramedStretch FramedStretch::frame(std::string_view paragraph, bool rightToLeft, size_t from, size_t to,
                                   StretchUseKind use, ParagraphLetters letters, Elided elided) {
    FramedStretch stretch(paragraph, rightToLeft, from, to, use, letters, elided);
    stretch.check(paragraph, rightToLeft, use);
    return stretch;
}

size_t FramedStretch::paragraphIndex(size_t framed) const {
    const size_t index = std::clamp(framed, lead_, lead_ + laidBytes()) - lead_ + from_;
    return elided_.isEmpty() || index <= elided_.from ? index : index + elided_.size();
}

void FramedStretch::check(std::string_view paragraph, bool rightToLeft, StretchUseKind use) {
    const bool atStart = from_ == 0, atEnd = to_ == paragraph.size();
    holdsLeftEnd_ = rightToLeft ? atEnd : atStart;
    holdsRightEnd_ = rightToLeft ? atStart : atEnd;
    beforeIsLeft_ = !rightToLeft;
    // Left to right, a stretch holding no letter or digit read right to left is set left to right
    // whatever lies past its cuts.
    if (fault_ != FaultKind::None || (plain_ && !rightToLeft) || from_ == to_ || (atStart && atEnd)) return;
    // Digits and the signs between and after them are read together: a cut between two of them
    // reads them otherwise; a mark on a letter cut from it takes the mark's direction.
    // The characters past the cuts (a sign of no direction past the paragraph's ends).
    const BidiCharacter head = bidiCharacterAt(paragraph, from_);
    const BidiCharacter tail = bidiCharacterBefore(paragraph, to_);
    const BidiCharacter outside = atStart ? BidiCharacter{} : bidiCharacterBefore(paragraph, from_);
    const BidiCharacter past = atEnd ? BidiCharacter{} : bidiCharacterAt(paragraph, to_);
    if (!atStart && readTogether(outside.type, head.type)) {
        fault_ = FaultKind::AtStart;
        return;
    }
    // Spaces before a tab are set in the paragraph's direction, where the stretch's mark after it
    // would set them otherwise (also where more spaces come between the cut and the tab).
    size_t pastSpaces = to_;
    while (pastSpaces < paragraph.size() && bidiCharacterAt(paragraph, pastSpaces).type == FRIBIDI_TYPE_WS)
        pastSpaces = bidiCharacterAt(paragraph, pastSpaces).end;
    const bool tabAfterSpaces = pastSpaces < paragraph.size() && (pastSpaces == to_ || tail.type == FRIBIDI_TYPE_WS) &&
                                bidiCharacterAt(paragraph, pastSpaces).type == FRIBIDI_TYPE_SS;
    if ((!atEnd && readTogether(tail.type, past.type)) || (tabAfterSpaces && owned_.size() > lead_ + laidBytes())) {
        fault_ = FaultKind::AtEnd;
        return;
    }
    // Right to left, one holding no letter written left to right and no digit is set right to left.
    if (plain_) return;

    const std::string_view framed = text();
    std::vector<FriBidiChar> codes;
    std::vector<size_t> starts;
    for (size_t at = 0; at < framed.size();) {
        const BidiCharacter c = bidiCharacterAt(framed, at);
        codes.push_back(c.code);
        starts.push_back(at);
        at = c.end;
    }
    const auto count = FriBidiStrIndex(codes.size());
    std::vector<FriBidiCharType> types(codes.size());
    std::vector<FriBidiBracketType> brackets(codes.size());
    fribidi_get_bidi_types(codes.data(), count, types.data());
    fribidi_get_bracket_types(codes.data(), count, types.data(), brackets.data());
    const auto firstOfStretch = size_t(std::lower_bound(starts.begin(), starts.end(), lead_) - starts.begin());
    const auto endOfStretch =
        size_t(std::lower_bound(starts.begin(), starts.end(), lead_ + laidBytes()) - starts.begin());

    // Brackets pair as the whole paragraph pairs them but those whose pair may lie past a cut: a
    // closing one unpaired here (where none opened since is open: paired past the start, it would
    // close those) or an opening one. Such a bracket is set as the whole paragraph sets it where,
    // paired or not, it takes the paragraph's direction: laid out alone at the paragraph's level,
    // with a letter of that direction between it and the cut.
    struct Opening {
        FriBidiBracketType id;
        size_t index;
    };
    std::vector<Opening> open;
    std::vector<size_t> unpairedClosing;
    for (size_t i = firstOfStretch; i < endOfStretch; ++i) {
        if (brackets[i] == FRIBIDI_NO_BRACKET) continue;
        const FriBidiBracketType id = FRIBIDI_BRACKET_ID(brackets[i]);
        if (FRIBIDI_IS_BRACKET_OPEN(brackets[i])) {
            // Past so many the rules pair no more, and the whole paragraph may hold more before.
            if (open.size() == FRIBIDI_BIDI_MAX_NESTED_BRACKET_PAIRS && !atStart) {
                fault_ = FaultKind::AtStart;
                return;
            }
            open.push_back({id, i});
            continue;
        }
        const auto pair = std::find_if(open.rbegin(), open.rend(), [&](const Opening& o) { return o.id == id; });
        if (pair != open.rend()) {
            open.erase(pair.base() - 1, open.end());
        } else if (!atStart) {
            if (!open.empty()) {
                fault_ = FaultKind::AtStart;
                return;
            }
            unpairedClosing.push_back(i);
        }
    }
    if (atEnd) open.clear();
    if (use == StretchUseKind::WrappedLines && unpairedClosing.empty() && open.empty()) return;

    // The levels the whole paragraph gives the stretch's characters.
    std::vector<FriBidiLevel> levels(codes.size());
    FriBidiParType base = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), count, &base, levels.data()) == 0) {
        // Out of memory: only a stretch reaching a cut further can be laid out.
        fault_ = atStart ? FaultKind::AtEnd : FaultKind::AtStart;
        return;
    }
    const FriBidiLevel baseLevel = rightToLeft ? 1 : 0;
    const auto takesParagraphDirection = [&](size_t bracket, size_t from, size_t to) {
        if (levels[bracket] != baseLevel) return false;
        for (size_t i = from; i < to; ++i)
            if (holdsParagraphDirection(types[i], rightToLeft)) return true;
        return false;
    };
    for (const size_t i : unpairedClosing)
        if (!takesParagraphDirection(i, firstOfStretch, i)) {
            fault_ = FaultKind::AtStart;
            return;
        }
    for (const Opening& o : open)
        if (!takesParagraphDirection(o.index, o.index + 1, endOfStretch)) {
            fault_ = FaultKind::AtEnd;
            return;
        }
    if (use != StretchUseKind::OneLine) return;

    // One line: the stretch shows as one block of it where no run set above its lowest level goes on
    // past a cut; a cut with a character at the paragraph's level beside it parts the line, the
    // text before on one side and the text after on the other.
    const FriBidiLevel lowest = *std::min_element(levels.begin() + std::ptrdiff_t(firstOfStretch),
                                                  levels.begin() + std::ptrdiff_t(endOfStretch));
    const FriBidiLevel first = levels[firstOfStretch], last = levels[endOfStretch - 1];
    const int before = levelOfLetter(outside, rightToLeft), after = levelOfLetter(past, rightToLeft);
    if (!atStart && first != lowest && !(before >= 0 && before <= lowest)) {
        fault_ = FaultKind::AtStart;
        return;
    }
    if (!atEnd && last != lowest && !(after >= 0 && after <= lowest)) {
        fault_ = FaultKind::AtEnd;
        return;
    }
    const bool partsBefore = atStart || first == baseLevel || before == baseLevel;
    const bool partsAfter = atEnd || last == baseLevel || after == baseLevel;
    holdsLeftEnd_ = rightToLeft ? atEnd && partsBefore : atStart && partsAfter;
    holdsRightEnd_ = rightToLeft ? atStart && partsAfter : atEnd && partsBefore;
    // Inside a run set the other way, the text before lies on the side that run reads from.
    beforeIsLeft_ = partsBefore ? !rightToLeft : lowest % 2 == 0;
}

}  // namespace ui
