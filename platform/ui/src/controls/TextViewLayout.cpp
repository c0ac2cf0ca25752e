#include "controls/TextViewLayout.h"

#include <pango/pango.h>

#include <algorithm>
#include <iterator>

#include "controls/RightToLeft.h"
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

// Each line's top at the bottom of the one before, as one layout stacks them.
void stackLines(std::vector<TextLine>& lines) {
    for (size_t i = 1; i < lines.size(); ++i) lines[i].top = lines[i - 1].top + lines[i - 1].height;
}

}  // namespace

void TextViewLayout::layOut(const Style& style) {
    style_ = style;
    paragraphs_ = paragraphsFrom(0, text_.size());
    placeParagraphs();
}

double TextViewLayout::height() const { return paragraphs_.back().top + paragraphs_.back().height(); }

std::vector<TextLine> TextViewLayout::linesOf(std::string_view text) const {
    return TextMeasurer::current().lines(text, style_.font, style_.request, style_.alignment);
}

std::string_view TextViewLayout::textOf(const Paragraph& paragraph) const {
    return std::string_view(text_).substr(paragraph.start, paragraph.length);
}

std::string_view TextViewLayout::textOf(const Paragraph& paragraph, const Window& window) const {
    return textOf(paragraph).substr(window.from, window.to - window.from);
}

std::vector<TextViewLayout::Paragraph> TextViewLayout::paragraphsFrom(size_t begin, size_t until) const {
    std::vector<Paragraph> paragraphs;
    for (size_t from = begin;;) {
        int delimiter = 0, next = 0;
        pango_find_paragraph_boundary(text_.data() + from, int(text_.size() - from), &delimiter, &next);
        Paragraph& paragraph = paragraphs.emplace_back(Paragraph{from, size_t(delimiter), 0, {}, 0, false});
        paragraph.laidOutWhole = holdsRightToLeft(textOf(paragraph));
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
        const size_t end = characterStartAtOrBefore(text, std::max(from, past) + reach);
        Laid laid{linesOf(text.substr(from, end - from)), end == text.size()};
        for (TextLine& line : laid.lines) line.start += from, line.top += top;
        if (laid.toTheEnd) return laid;
        // At least three lines past the two left out, so that a window always gets on.
        if (laid.lines.size() > 4) {
            laid.lines.resize(laid.lines.size() - 2);
            return laid;
        }
    }
}

void TextViewLayout::edited(size_t start, size_t oldEnd, size_t newEnd) {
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
        Paragraph& paragraph = replaced.emplace_back(Paragraph{begin, length, 0, {}, 0, false});
        // Its lines before the edit stood in the first paragraph, those after it in the last.
        const bool head = begin == regionStart;
        const size_t editStart = std::min(std::max(start, begin), begin + length) - begin;
        const size_t editEnd = std::max(std::min(newEnd, begin + length) - begin, editStart);
        std::vector<TextLine> after;
        if (lastOne)
            for (const TextLine& line : oldLast.lines)
                if (oldLast.start + line.start > oldEnd)
                    after.push_back({oldLast.start + line.start - oldEnd + newEnd - begin, 0, line.height});
        paragraph.laidOutWhole = (head && oldFirst.laidOutWhole) || (lastOne && oldLast.laidOutWhole) ||
                                 holdsRightToLeft(textOf(paragraph).substr(editStart, editEnd - editStart));
        layOutLinesAfterEdit(paragraph, head ? oldFirst.lines : std::vector<TextLine>{}, editStart, editEnd, after);
    }
    paragraphs_.erase(paragraphs_.begin() + std::ptrdiff_t(first), paragraphs_.begin() + std::ptrdiff_t(last) + 1);
    paragraphs_.insert(paragraphs_.begin() + std::ptrdiff_t(first), std::make_move_iterator(replaced.begin()),
                       std::make_move_iterator(replaced.end()));
    for (size_t i = first + replaced.size(); i < paragraphs_.size(); ++i) paragraphs_[i].start += newEnd - oldEnd;
    placeParagraphs();
}

void TextViewLayout::layOutLinesAfterEdit(Paragraph& paragraph, const std::vector<TextLine>& before, size_t start,
                                          size_t end, const std::vector<TextLine>& after) {
    if (paragraph.laidOutWhole) {
        paragraph.lines = linesOf(textOf(paragraph));
        paragraph.settled = paragraph.lines.size();
        return;
    }
    // From two lines before the edit's: where the first still ends where it ended, the lines
    // before it stand (an edit may move a word up onto the line before its own, no further: a word
    // that began a line before that is longer than a line). Else from the paragraph's start.
    size_t changed = 0;
    Laid laid;
    if (!before.empty()) {
        const size_t edited = lineAtByte(before, start);
        changed = edited > 2 ? edited - 2 : 0;
        laid = layOutFrom(paragraph, before[changed].start, before[changed].top, end);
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
    settleWith(paragraph, laid);
}

void TextViewLayout::layOutOn(Paragraph& paragraph) {
    std::vector<TextLine>& lines = paragraph.lines;
    // From the last settled line but one, for the context it gives the last (from the paragraph's
    // start when none is settled).
    const size_t from = paragraph.settled >= 2 ? paragraph.settled - 2 : 0;
    const size_t again = paragraph.settled - from;   // lines laid out again that stand
    const TextLine first = again > 0 ? lines[from] : TextLine{};
    const TextLine last = again > 0 ? lines[paragraph.settled - 1] : TextLine{};
    Laid laid = layOutFrom(paragraph, first.start, first.top, last.start);
    if (laid.lines.size() < again || (again == 2 && laid.lines[1].start != last.start)) {
        // Laid out alone, the lines did not begin where they did: the whole paragraph.
        lines = linesOf(textOf(paragraph));
        paragraph.settled = lines.size();
        return;
    }
    laid.lines.erase(laid.lines.begin(), laid.lines.begin() + std::ptrdiff_t(again));
    settleWith(paragraph, laid);
}

void TextViewLayout::settleWith(Paragraph& paragraph, const Laid& laid) {
    const std::vector<TextLine>& standing = paragraph.lines;
    const auto firstStanding = standing.begin() + std::ptrdiff_t(paragraph.settled);
    std::vector<TextLine> lines(standing.begin(), firstStanding);
    bool met = laid.toTheEnd;
    for (const TextLine& line : laid.lines) {
        const auto same = std::lower_bound(firstStanding, standing.end(), line.start,
                                           [](const TextLine& l, size_t start) { return l.start < start; });
        if (same != standing.end() && same->start == line.start) {
            lines.insert(lines.end(), same, standing.end());
            met = true;
            break;
        }
        lines.push_back(line);
    }
    size_t settled = lines.size();
    if (!met) {
        for (auto it = firstStanding; it != standing.end(); ++it)
            if (it->start > lines.back().start) lines.push_back(*it);
    }
    paragraph.lines = std::move(lines);
    paragraph.settled = settled;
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

TextViewLayout::Window TextViewLayout::windowAround(const Paragraph& paragraph, size_t first, size_t last) const {
    const std::vector<TextLine>& lines = paragraph.lines;
    // A line before them for the context it gives the first (the script its signs and digits take)
    // and two after, so that the words at their end are whole or a line long and break there as
    // in the paragraph.
    const size_t begin = first > 0 ? first - 1 : 0;
    const size_t end = std::min(last + kLinesAfter, lines.size());
    const Window whole{0, paragraph.length, 0};
    if (paragraph.laidOutWhole || (begin == 0 && end == lines.size())) return whole;
    Window window{lines[begin].start, end < lines.size() ? lines[end].start : paragraph.length, 0};
    const std::vector<TextLine> laid = linesOf(textOf(paragraph, window));
    if (laid.size() != end - begin) return whole;
    // Placed by its second line: the first, without what comes before it, breaks where it did but
    // may be set otherwise.
    const size_t placed = begin == 0 ? 0 : 1;
    window.top = lines[begin + placed].top - laid[placed].top;
    for (size_t i = 0; i < laid.size(); ++i) {
        const TextLine& line = lines[begin + i];
        const bool placedThere = i < placed || laid[i].top + window.top == line.top;
        if (laid[i].start + window.from != line.start || !placedThere) return whole;
    }
    return window;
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
    const Paragraph& paragraph = paragraphs_[paragraphAtByte(position.index)];
    const size_t index = position.index - paragraph.start;
    const size_t line = lineAtByte(paragraph.lines, index);
    // At a wrapped line's start the caret may show at the end of the line before.
    const Window window = windowAround(paragraph, line > 0 && position.atLineEnd ? line - 1 : line, line);
    const Rect caret = TextMeasurer::current().caretRect(textOf(paragraph, window),
                                                         {index - window.from, position.atLineEnd}, style_.font,
                                                         style_.request, style_.alignment);
    return caret.offsetBy(0, paragraph.top + window.top);
}

TextPosition TextViewLayout::positionAt(Point point) {
    layOutThroughHeight(point.y);
    const Paragraph& paragraph = paragraphs_[paragraphAtHeight(point.y)];
    const double y = point.y - paragraph.top;
    const size_t line = lineAtHeight(paragraph.lines, y);
    const Window window = windowAround(paragraph, line, line);
    const TextPosition at = TextMeasurer::current().positionAt(textOf(paragraph, window), {point.x, y - window.top},
                                                               style_.font, style_.request, style_.alignment);
    return {paragraph.start + window.from + at.index, at.atLineEnd};
}

void TextViewLayout::draw(Context& context, Point origin, double top, double bottom, const Color& color) {
    layOutThroughHeight(bottom);
    for (size_t i = paragraphAtHeight(top); i < paragraphs_.size() && paragraphs_[i].top < bottom; ++i) {
        const Paragraph& paragraph = paragraphs_[i];
        const size_t first = lineAtHeight(paragraph.lines, top - paragraph.top);
        const size_t last = lineAtHeight(paragraph.lines, bottom - paragraph.top);
        const Window window = windowAround(paragraph, first, last);
        context.drawText(textOf(paragraph, window),
                         {origin.x, origin.y + paragraph.top + window.top, style_.request.maxWidth,
                          paragraph.height() - window.top},
                         style_.font, color, style_.alignment, 0, LineBreakMode::WordWrap);
    }
}

}  // namespace ui
