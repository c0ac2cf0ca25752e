/*
 * Parses a Range header value and answers it. parseByteRanges trims the value, checks the unit,
 * splits on commas and parses each item with parseAskedRange, which reads its numbers with
 * position. satisfiableSpans then cuts the asked ranges to the body's size and merges them when
 * any two touch or lie too close. contentRangeOf formats one span, or the 416 form, for the reply.
 */
#include "stand_in/ByteRanges.h"

#include <algorithm>
#include <charconv>

#include "HeaderText.h"

namespace stand_in {
namespace {

// Decimal digits only, the whole text.
std::optional<uint64_t> position(std::string_view text) {
    uint64_t value = 0;
    // from_chars takes no sign or leading space, and a number past uint64_t gives an error, so
    // "+5", " 5" and overlong digits all give nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<AskedRange> parseAskedRange(std::string_view text) {
    // The first dash splits the item: "-5" is a suffix, "5-" runs to the end and "5-9" is closed;
    // "5-9-" fails because "9-" is not all digits.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view before = text.substr(0, dash), after = text.substr(dash + 1);
    AskedRange range;
    if (before.empty()) {
        // In a suffix, last holds the count of bytes. "-0" parses here and is dropped later by
        // satisfiableSpans.
        range.last = position(after);
        return range.last ? std::optional(range) : std::nullopt;
    }
    range.first = position(before);
    if (!range.first) return std::nullopt;
    if (after.empty()) return range;
    range.last = position(after);
    // A reversed range such as "9-5" fails here, and that fails the whole header.
    if (!range.last || *range.last < *range.first) return std::nullopt;
    return range;
}

}  // namespace

std::optional<std::vector<AskedRange>> parseByteRanges(std::string_view value) {
    value = trimmedSpaces(value);
    constexpr std::string_view unit = "bytes=";
    if (!startsWithNoCase(value, unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    std::vector<AskedRange> asked;
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view item = trimmedSpaces(value.substr(0, comma));
        if (!item.empty()) {  // a list may hold empty elements
            const std::optional<AskedRange> range = parseAskedRange(item);
            if (!range) return std::nullopt;
            asked.push_back(*range);
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    // "bytes=" or "bytes= , " names no range, so the header counts as malformed.
    if (asked.empty()) return std::nullopt;
    return asked;
}

std::vector<ByteSpan> satisfiableSpans(const std::vector<AskedRange>& asked, uint64_t size, uint64_t partOverhead) {
    std::vector<ByteSpan> spans;
    for (const AskedRange& range : asked) {
        if (!range.first) {
            // For a size of 100, "-30" gives {70, 99} and "-500" gives {0, 99}. A size of 0 gives
            // nothing, so size - 1 never wraps.
            if (*range.last > 0 && size > 0) spans.push_back({size - std::min(*range.last, size), size - 1});
        } else if (*range.first < size) {
            // For a size of 100, "90-200" is cut to {90, 99} and "100-" is dropped. Because first
            // < size, size is at least 1 here.
            spans.push_back({*range.first, std::min(range.last.value_or(size - 1), size - 1)});
        }
    }
    // The spans are sorted in a copy, so the asked order survives when no two spans join.
    std::vector<ByteSpan> ascending = spans;
    std::sort(ascending.begin(), ascending.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.first < b.first; });
    // Whether next should join the span before it: it starts inside it, or too soon after it.
    const auto joins = [partOverhead](const ByteSpan& before, const ByteSpan& next) {
        // The subtraction is reached only when next.first > before.last, so it cannot wrap; it
        // counts the bytes between the spans. With partOverhead 80, {0,9} and {50,59} have a gap
        // of 40, so they join. With 0, only overlaps join, and adjacent {0,9},{10,19} stay apart.
        return next.first <= before.last || next.first - before.last - 1 < partOverhead;
    };
    bool apart = true;
    for (size_t k = 1; k < ascending.size() && apart; ++k) apart = !joins(ascending[k - 1], ascending[k]);
    if (apart) return spans;
    std::vector<ByteSpan> merged;
    for (const ByteSpan& span : ascending) {
        // max keeps an enclosing span whole: {0,99} then {10,20} stays {0,99}.
        if (!merged.empty() && joins(merged.back(), span)) merged.back().last = std::max(merged.back().last, span.last);
        else merged.push_back(span);
    }
    return merged;
}

std::string contentRangeOf(const std::optional<ByteSpan>& span, uint64_t size) {
    const std::string part = span ? std::to_string(span->first) + "-" + std::to_string(span->last) : "*";
    return "bytes " + part + "/" + std::to_string(size);
}

}  // namespace stand_in
