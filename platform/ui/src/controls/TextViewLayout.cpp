#include "controls/TextViewLayout.h"

#include <pango/pango.h>

#include <algorithm>
#include <iterator>

#include "controls/TextOffsets.h"
#include "ui/Context.h"

namespace ui {
namespace {

// How far past an edit, or past the lines laid out, a window of lines reaches, in bytes: some
// lines (twice as far where that holds too few).
constexpr size_t kWindowReach = 1024;
// The lines a window about a line takes after it (windowAround), and the one whose start ends the
// last of them: settled, not one that stands in, which may begin elsewhere.
constexpr size_t kLinesAfter = 3;

// The last of `items` whose `key` is at or before `at`, the first when none is.
template <typename Item, typename Value, typename Key>
size_t lastAtOrBefore(const std::vector<Item>& items, Value at, Key key) {
    const auto after = std::upper_bound(items.begin(), items.end(), at,
                                        [&](Value value, const Item& item) { return value < key(item); });
    return after == items.begin() ? 0 : size_t(after - items.begin()) - 1;
}

size_t lineAtByte(const std::vector<TextLine>& lines, size_t index) {
    return lastAtOrBefore(lines, index, [](const TextLine& line) { return line.start; });
}

size_t lineAtHeight(const std::vector<TextLine>& lines, double y) {
    return lastAtOrBefore(lines, y, [](const TextLine& line) { return line.top; });
}

// Whether a paragraph begins at byte `at` of the text (past its start): after "\n", after "\r"
// but one that a "\n" follows, after U+2029, as Pango ends paragraphs.
bool beginsParagraph(std::string_view text, size_t at) {
    const char before = text[at - 1];
    if (before == '\n') return true;
    if (before == '\r') return at >= text.size() || text[at] != '\n';
    return at >= 3 && text.substr(at - 3, 3) == "\u2029";
}

// The bytes of the line break that ends at byte `at` (where a paragraph begins).
size_t breakBefore(std::string_view text, size_t at) {
    if (text[at - 1] == '\n') return at >= 2 && text[at - 2] == '\r' ? 2 : 1;
    return text[at - 1] == '\r' ? 1 : 3;
}

// A cut at or before byte `at` (not before `from`) that parts no number from its signs: a window
// cut inside one would read it otherwise and must reach past it, however long the text of numbers
// goes on. Where there is none near, where it falls.
size_t separatingCutAtOrBefore(std::string_view text, size_t at, size_t from) {
    constexpr size_t kSearch = 256;
    const size_t falls = characterStartAtOrBefore(text, at);
    for (size_t cut = falls; cut > from && falls - cut <= kSearch; cut = characterStartAtOrBefore(text, cut - 1))
        if (separatesReading(text, cut)) return cut;
    return falls;
}

// Each line's top at the bottom of the one before, as one layout stacks them.
void stackLines(std::vector<TextLine>& lines) {
    for (size_t i = 1; i < lines.size(); ++i) lines[i].top = lines[i - 1].top + lines[i - 1].height;
}

}  // namespace

void TextViewLayout::layOut(const Style& style) {
    style_ = style;
    embeddings_.reset(text_);
    letters_.reset(text_);
    paragraphs_ = paragraphsFrom(0, text_.size());
    placeParagraphs();
}

double TextViewLayout::height() const { return paragraphs_.back().top + paragraphs_.back().height(); }

std::vector<TextLine> TextViewLayout::linesOf(std::string_view text) const {
    return TextMeasurer::current().lines(text, style_.font, style_.request, style_.alignment);
}

std::vector<TextLine> TextViewLayout::linesOf(const FramedStretch& laid) const {
    std::vector<TextLine> lines = linesOf(laid.text());
    for (TextLine& line : lines) line.start = laid.paragraphIndex(line.start);
    return lines;
}

std::string_view TextViewLayout::textOf(const Paragraph& paragraph) const {
    return std::string_view(text_).substr(paragraph.start, paragraph.length);
}

bool TextViewLayout::directionAfter(const Paragraph& paragraph, bool before) const {
    if (paragraph.firstLetter == std::string_view::npos) return before;
    return isRightToLeftLetter(textOf(paragraph), paragraph.firstLetter);
}

void TextViewLayout::passDirectionsOn(size_t from) {
    for (size_t i = from; i < paragraphs_.size() && paragraphs_[i].firstLetter == std::string_view::npos; ++i)
        paragraphs_[i].rightToLeft = i > 0 && paragraphs_[i - 1].rightToLeft;
}

TextAlignment TextViewLayout::alignmentOf(const Paragraph& paragraph) const {
    if (paragraph.length > 0 || !paragraph.rightToLeft) return style_.alignment;
    // Pango aligns a line set right to left the other way about (a centred one stays centred).
    switch (style_.alignment) {
        case TextAlignment::Center: return TextAlignment::Center;
        case TextAlignment::Right: return TextAlignment::Left;
        default: return TextAlignment::Right;
    }
}

bool TextViewLayout::isLaidOutWhole(const Paragraph& paragraph) const {
    return embeddings_.anyIn(paragraph.start, paragraph.start + paragraph.length);
}

FramedStretch TextViewLayout::frame(const Paragraph& paragraph, size_t from, size_t to) const {
    return FramedStretch::frame(textOf(paragraph), paragraph.rightToLeft, from, to, StretchUseKind::WrappedLines,
                                lettersOf(paragraph));
}

std::vector<TextViewLayout::Paragraph> TextViewLayout::paragraphsFrom(size_t begin, size_t until) const {
    std::vector<Paragraph> paragraphs;
    for (size_t from = begin;;) {
        int delimiter = 0, next = 0;
        pango_find_paragraph_boundary(text_.data() + from, int(text_.size() - from), &delimiter, &next);
        Paragraph& paragraph = paragraphs.emplace_back(Paragraph{from, size_t(delimiter), 0, {}, 0, {}});
        const size_t letter = letters_.firstLetterIn(text_, from, from + size_t(delimiter));
        if (letter != std::string_view::npos) paragraph.firstLetter = letter - from;
        paragraph.rightToLeft =
            directionAfter(paragraph, paragraphs.size() > 1 && paragraphs[paragraphs.size() - 2].rightToLeft);
        paragraph.lines = linesOf(textOf(paragraph));
        paragraph.settled = paragraph.lines.size();
        if (from + size_t(delimiter) >= until || next == delimiter) break;
        from += size_t(next);
    }
    return paragraphs;
}

TextViewLayout::Laid TextViewLayout::layOutFrom(const Paragraph& paragraph, size_t from, double top,
                                                size_t past) const {
    const std::string_view text = textOf(paragraph);
    for (size_t reach = kWindowReach;; reach *= 2) {
        const size_t end = separatingCutAtOrBefore(text, std::max(from, past) + reach, from);
        const FramedStretch stretch = frame(paragraph, from, end);
        if (stretch.fault() == FramedStretch::FaultKind::AtStart) return {{}, false, true};
        if (stretch.fault() == FramedStretch::FaultKind::AtEnd) continue;
        Laid laid{linesOf(stretch), end == text.size()};
        for (TextLine& line : laid.lines) line.top += top;
        if (laid.toTheEnd) return laid;
        // At least three lines past the two left out, so that a window always gets on; the signs
        // ending the stretch in those two.
        if (laid.lines.size() > 4 && stretch.signsFrom() >= laid.lines[laid.lines.size() - 2].start) {
            laid.lines.resize(laid.lines.size() - 2);
            return laid;
        }
    }
}

void TextViewLayout::edited(size_t start, size_t oldEnd, size_t newEnd) {
    embeddings_.edited(text_, start, oldEnd, newEnd);
    letters_.edited(text_, start, oldEnd, newEnd);
    const size_t first = paragraphAtByte(start);
    const size_t last = paragraphAtByte(oldEnd);
    const size_t regionStart = paragraphs_[first].start;
    const bool followed = last + 1 < paragraphs_.size();
    // The paragraphs from the edit's first to its last now stand between the first's start and the
    // next one's (moved with the edit), or the text's end. Paragraphs begin between them only
    // about the edit: elsewhere the bytes either side of every place are as they were. (A "\r"
    // before the first may now meet a "\n" at its start: the paragraph before then ends there.)
    const size_t regionEnd = followed ? paragraphs_[last + 1].start - oldEnd + newEnd : text_.size();
    std::vector<size_t> starts;
    if (regionStart == 0 || beginsParagraph(text_, regionStart)) starts.push_back(regionStart);
    const size_t lastPossible = followed ? regionEnd - 1 : regionEnd;
    for (size_t at = std::max(start, regionStart + 1); at <= std::min(newEnd + 1, lastPossible); ++at)
        if (beginsParagraph(text_, at)) starts.push_back(at);

    const Paragraph& oldFirst = paragraphs_[first];
    const Paragraph& oldLast = paragraphs_[last];
    std::vector<Paragraph> replaced;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t begin = starts[i];
        const bool lastOne = i + 1 == starts.size();
        const size_t next = lastOne ? regionEnd : starts[i + 1];
        const size_t length = next - begin - (lastOne && !followed ? 0 : breakBefore(text_, next));
        Paragraph& paragraph = replaced.emplace_back(Paragraph{begin, length, 0, {}, 0, {}});
        // Its lines before the edit stood in the first paragraph, those after it in the last.
        const bool head = begin == regionStart;
        const size_t editStart = std::min(std::max(start, begin), begin + length) - begin;
        const size_t editEnd = std::max(std::min(newEnd, begin + length) - begin, editStart);
        std::vector<TextLine> after;
        std::vector<size_t> afterSeams;
        if (lastOne) {
            // Where the old lines were settled to, and their seams, begin runs from other layouts.
            for (size_t j = 0; j < oldLast.lines.size(); ++j) {
                const TextLine& line = oldLast.lines[j];
                if (oldLast.start + line.start <= oldEnd) continue;
                const bool seam =
                    j == oldLast.settled || std::binary_search(oldLast.seams.begin(), oldLast.seams.end(), j);
                if (seam && !after.empty()) afterSeams.push_back(after.size());
                after.push_back({oldLast.start + line.start - oldEnd + newEnd - begin, 0, line.height});
            }
        }
        paragraph.firstLetter = firstLetterAfterEdit(paragraph, head ? &oldFirst : nullptr, lastOne ? &oldLast : nullptr,
                                                     editStart, editEnd, oldEnd, newEnd);
        const Paragraph* previous = replaced.size() > 1 ? &replaced[replaced.size() - 2]
                                    : first > 0         ? &paragraphs_[first - 1]
                                                        : nullptr;
        paragraph.rightToLeft = directionAfter(paragraph, previous && previous->rightToLeft);
        layOutLinesAfterEdit(paragraph, head ? oldFirst.lines : std::vector<TextLine>{}, editStart, editEnd, after,
                             afterSeams);
    }
    paragraphs_.erase(paragraphs_.begin() + std::ptrdiff_t(first), paragraphs_.begin() + std::ptrdiff_t(last) + 1);
    paragraphs_.insert(paragraphs_.begin() + std::ptrdiff_t(first), std::make_move_iterator(replaced.begin()),
                       std::make_move_iterator(replaced.end()));
    for (size_t i = first + replaced.size(); i < paragraphs_.size(); ++i) paragraphs_[i].start += newEnd - oldEnd;
    passDirectionsOn(first + replaced.size());
    placeParagraphs();
}

size_t TextViewLayout::firstLetterAfterEdit(const Paragraph& paragraph, const Paragraph* head, const Paragraph* tail,
                                            size_t start, size_t end, size_t oldEnd, size_t newEnd) const {
    constexpr size_t none = std::string_view::npos;
    if (head && head->firstLetter != none && head->firstLetter < start) return head->firstLetter;
    const size_t put = letters_.firstLetterIn(text_, paragraph.start + start, paragraph.start + end);
    if (put != none) return put - paragraph.start;
    if (!tail || tail->firstLetter == none) return none;
    const size_t old = tail->start + tail->firstLetter;   // in the text as it was
    if (old >= oldEnd) return old - oldEnd + newEnd - paragraph.start;
    const size_t after =
        letters_.firstLetterIn(text_, std::max(newEnd, paragraph.start), paragraph.start + paragraph.length);
    return after == none ? none : after - paragraph.start;
}

void TextViewLayout::layOutLinesAfterEdit(Paragraph& paragraph, const std::vector<TextLine>& before, size_t start,
                                          size_t end, const std::vector<TextLine>& after,
                                          const std::vector<size_t>& afterSeams) {
    if (isLaidOutWhole(paragraph)) {
        paragraph.lines = linesOf(textOf(paragraph));
        paragraph.settled = paragraph.lines.size();
        return;
    }
    // From two lines before the edit's (further back where that line's directions are read from
    // before it): where the first still ends where it ended, the lines before it stand (an edit
    // may move a word up onto the line before its own, no further: a word that began a line before
    // that is longer than a line). Else from the paragraph's start.
    size_t changed = 0;
    Laid laid;
    if (!before.empty()) {
        const size_t edited = lineAtByte(before, start);
        changed = edited > 2 ? edited - 2 : 0;
        for (size_t back = 2;; back *= 2) {
            laid = layOutFrom(paragraph, before[changed].start, before[changed].top, end);
            if (!laid.fromEarlier) break;
            changed -= std::min(changed, back);
        }
    }
    if (before.empty() || (changed > 0 && (laid.lines.size() < 2 || laid.lines[1].start != before[changed + 1].start))) {
        changed = 0;
        laid = layOutFrom(paragraph, 0, 0, end);
    }
    // The line that still ends where it did stays as it was (laid out alone it may be set
    // otherwise). The old lines past the edit, moved with it, stand in after the new ones: the same
    // text follows each of them.
    paragraph.lines.assign(before.begin(), before.begin() + std::ptrdiff_t(changed > 0 ? changed + 1 : 0));
    paragraph.settled = paragraph.lines.size();
    if (changed > 0) laid.lines.erase(laid.lines.begin());
    paragraph.lines.insert(paragraph.lines.end(), after.begin(), after.end());
    paragraph.seams.clear();
    for (const size_t seam : afterSeams) paragraph.seams.push_back(paragraph.settled + seam);
    settleWith(paragraph, laid);
}

void TextViewLayout::layOutOn(Paragraph& paragraph) {
    std::vector<TextLine>& lines = paragraph.lines;
    // From the last settled line but one, for the context it gives the last (from the paragraph's
    // start when none is settled; further back where that line's directions are read from before
    // it).
    size_t from = paragraph.settled >= 2 ? paragraph.settled - 2 : 0;
    const TextLine last = paragraph.settled > 0 ? lines[paragraph.settled - 1] : TextLine{};
    Laid laid;
    for (size_t back = 2;; back *= 2) {
        const TextLine first = paragraph.settled > 0 ? lines[from] : TextLine{};
        laid = layOutFrom(paragraph, first.start, first.top, last.start);
        if (!laid.fromEarlier) break;
        from -= std::min(from, back);
    }
    const size_t again = paragraph.settled - from;   // lines laid out again that stand
    if (laid.lines.size() < again || (again >= 2 && laid.lines[again - 1].start != last.start)) {
        // Laid out alone, the lines did not begin where they did: the whole paragraph.
        lines = linesOf(textOf(paragraph));
        paragraph.settled = lines.size();
        paragraph.seams.clear();
        return;
    }
    laid.lines.erase(laid.lines.begin(), laid.lines.begin() + std::ptrdiff_t(again));
    settleWith(paragraph, laid);
}

void TextViewLayout::settleWith(Paragraph& paragraph, const Laid& laid) {
    const std::vector<TextLine>& standing = paragraph.lines;
    const auto firstStanding = standing.begin() + std::ptrdiff_t(paragraph.settled);
    std::vector<TextLine> lines(standing.begin(), firstStanding);
    // The first standing line kept after the new ones: the one met, else the first past them.
    auto kept = standing.end();
    bool met = false;
    for (const TextLine& line : laid.lines) {
        const auto same = std::lower_bound(firstStanding, standing.end(), line.start,
                                           [](const TextLine& l, size_t start) { return l.start < start; });
        if (same != standing.end() && same->start == line.start) {
            kept = same;
            met = true;
            break;
        }
        lines.push_back(line);
    }
    if (!met && !laid.toTheEnd)
        kept = std::find_if(firstStanding, standing.end(),
                            [&](const TextLine& l) { return l.start > lines.back().start; });
    // The run met is the paragraph's to the next seam; the lines past it go on standing in.
    const auto keptAt = size_t(kept - standing.begin());
    std::vector<size_t> seams;
    for (const size_t seam : paragraph.seams)
        if (seam > keptAt) seams.push_back(seam - keptAt + lines.size());
    size_t settled = lines.size();
    if (met) {
        settled += size_t(standing.end() - kept);
        if (!seams.empty()) {
            settled = seams.front();
            seams.erase(seams.begin());
        }
    }
    lines.insert(lines.end(), kept, standing.end());
    paragraph.lines = std::move(lines);
    paragraph.settled = settled;
    paragraph.seams = std::move(seams);
    stackLines(paragraph.lines);
}

void TextViewLayout::layOutThroughByte(size_t index) {
    const size_t at = paragraphAtByte(index);
    bool laidOut = false;
    for (size_t i = 0; i <= at; ++i) {
        Paragraph& paragraph = paragraphs_[i];
        const auto needs = [&] {
            if (paragraph.isSettled()) return false;
            return i < at || lineAtByte(paragraph.lines, index - paragraph.start) + kLinesAfter >= paragraph.settled;
        };
        for (; needs(); laidOut = true) layOutOn(paragraph);
    }
    if (laidOut) placeParagraphs();
}

void TextViewLayout::layOutThroughHeight(double y) {
    for (size_t i = 0; i < paragraphs_.size() && paragraphs_[i].top <= y; ++i) {
        Paragraph& paragraph = paragraphs_[i];
        if (paragraph.isSettled()) continue;
        // Past its end, the whole of it: the paragraphs after stand on it.
        while (!paragraph.isSettled() && lineAtHeight(paragraph.lines, y - paragraph.top) + kLinesAfter >= paragraph.settled)
            layOutOn(paragraph);
        placeParagraphs();
    }
}

TextViewLayout::Window TextViewLayout::windowAround(Paragraph& paragraph, size_t first, size_t last) {
    const auto whole = [&] {
        return Window{FramedStretch::marked(textOf(paragraph), paragraph.rightToLeft, 0, paragraph.length,
                                            lettersOf(paragraph)),
                      0};
    };
    if (isLaidOutWhole(paragraph)) return whole();
    // A line before them for the context it gives the first (the script its signs and digits take)
    // and two after, so that the words at their end are whole or a line long and break there as
    // in the paragraph; more where the directions at a cut are read from past it.
    size_t begin = first > 0 ? first - 1 : 0;
    size_t end = std::min(last + kLinesAfter, paragraph.lines.size());
    // Further on, ending at a settled line's start, not at one standing in.
    const auto endFurther = [&](size_t lines) {
        end += lines;
        bool laidOut = false;
        for (; !paragraph.isSettled() && end >= paragraph.settled; laidOut = true) layOutOn(paragraph);
        if (laidOut) placeParagraphs();
        end = std::min(end, paragraph.lines.size());
    };
    for (;;) {
        const std::vector<TextLine>& lines = paragraph.lines;
        if (begin == 0 && end == lines.size()) return whole();
        FramedStretch laid = frame(paragraph, lines[begin].start, end < lines.size() ? lines[end].start : paragraph.length);
        if (laid.fault() == FramedStretch::FaultKind::AtStart) {
            begin -= std::min(begin, std::max<size_t>(1, first - begin));
            continue;
        }
        if (laid.fault() == FramedStretch::FaultKind::AtEnd) {
            endFurther(std::max<size_t>(1, end - last));
            continue;
        }
        // The signs ending it in its last line, which it lays out for the lines before.
        if (end < lines.size() && laid.signsFrom() < lines[end - 1].start) {
            endFurther(1);
            continue;
        }
        const std::vector<TextLine> laidLines = linesOf(laid);
        if (laidLines.size() != end - begin) return whole();
        // Placed by its second line: the first, without what comes before it, breaks where it did
        // but may be set otherwise.
        const size_t placed = begin == 0 ? 0 : 1;
        const double top = lines[begin + placed].top - laidLines[placed].top;
        for (size_t i = 0; i < laidLines.size(); ++i) {
            const TextLine& line = lines[begin + i];
            const bool placedThere = i < placed || laidLines[i].top + top == line.top;
            if (laidLines[i].start != line.start || !placedThere) return whole();
        }
        return {std::move(laid), top};
    }
}

void TextViewLayout::placeParagraphs() {
    double top = 0;
    for (Paragraph& paragraph : paragraphs_) {
        paragraph.top = top;
        top += paragraph.height();
    }
}

size_t TextViewLayout::paragraphAtByte(size_t index) const {
    return lastAtOrBefore(paragraphs_, index, [](const Paragraph& p) { return p.start; });
}

size_t TextViewLayout::paragraphAtHeight(double y) const {
    return lastAtOrBefore(paragraphs_, y, [](const Paragraph& p) { return p.top; });
}

Rect TextViewLayout::caretRect(TextPosition position) {
    layOutThroughByte(position.index);
    Paragraph& paragraph = paragraphs_[paragraphAtByte(position.index)];
    const size_t index = position.index - paragraph.start;
    const size_t line = lineAtByte(paragraph.lines, index);
    // At a wrapped line's start the caret may show at the end of the line before.
    const Window window = windowAround(paragraph, line > 0 && position.atLineEnd ? line - 1 : line, line);
    const Rect caret = TextMeasurer::current().caretRect(window.laid.text(),
                                                         {window.laid.framedIndex(index), position.atLineEnd},
                                                         style_.font, style_.request, alignmentOf(paragraph));
    return caret.offsetBy(0, paragraph.top + window.top);
}

TextPosition TextViewLayout::positionAt(Point point) {
    layOutThroughHeight(point.y);
    Paragraph& paragraph = paragraphs_[paragraphAtHeight(point.y)];
    const double y = point.y - paragraph.top;
    const size_t line = lineAtHeight(paragraph.lines, y);
    const Window window = windowAround(paragraph, line, line);
    const TextPosition at = TextMeasurer::current().positionAt(window.laid.text(), {point.x, y - window.top},
                                                               style_.font, style_.request, alignmentOf(paragraph));
    return {paragraph.start + window.laid.paragraphIndex(at.index), at.atLineEnd};
}

void TextViewLayout::draw(Context& context, Point origin, double top, double bottom, const Color& color) {
    layOutThroughHeight(bottom);
    for (size_t i = paragraphAtHeight(top); i < paragraphs_.size() && paragraphs_[i].top < bottom; ++i) {
        Paragraph& paragraph = paragraphs_[i];
        const size_t first = lineAtHeight(paragraph.lines, top - paragraph.top);
        const size_t last = lineAtHeight(paragraph.lines, bottom - paragraph.top);
        const Window window = windowAround(paragraph, first, last);
        context.drawText(window.laid.text(),
                         {origin.x, origin.y + paragraph.top + window.top, style_.request.maxWidth,
                          paragraph.height() - window.top},
                         style_.font, color, alignmentOf(paragraph), 0, LineBreakMode::WordWrap);
    }
}

}  // namespace ui
