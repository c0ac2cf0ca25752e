#include "stand_in/ByteRanges.h"

#include <algorithm>
#include <charconv>

#include "HeaderText.h"

namespace stand_in {
namespace {

// Decimal digits only, the whole text.
std::optional<uint64_t> position(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<ByteRangeSpec> parseSpec(std::string_view text) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view before = text.substr(0, dash), after = text.substr(dash + 1);
    ByteRangeSpec spec;
    if (before.empty()) {
        spec.last = position(after);
        return spec.last ? std::optional(spec) : std::nullopt;
    }
    spec.first = position(before);
    if (!spec.first) return std::nullopt;
    if (after.empty()) return spec;
    spec.last = position(after);
    if (!spec.last || *spec.last < *spec.first) return std::nullopt;
    return spec;
}

}  // namespace

std::optional<std::vector<ByteRangeSpec>> parseByteRanges(std::string_view value) {
    value = trimmedSpaces(value);
    constexpr std::string_view unit = "bytes=";
    if (!startsWithNoCase(value, unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    std::vector<ByteRangeSpec> specs;
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view item = trimmedSpaces(value.substr(0, comma));
        if (!item.empty()) {  // a list may hold empty elements
            const std::optional<ByteRangeSpec> spec = parseSpec(item);
            if (!spec) return std::nullopt;
            specs.push_back(*spec);
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    if (specs.empty()) return std::nullopt;
    return specs;
}

std::vector<ByteSpan> satisfiableSpans(const std::vector<ByteRangeSpec>& specs, uint64_t size) {
    std::vector<ByteSpan> spans;
    for (const ByteRangeSpec& spec : specs) {
        if (!spec.first) {
            if (*spec.last > 0 && size > 0) spans.push_back({size - std::min(*spec.last, size), size - 1});
        } else if (*spec.first < size) {
            spans.push_back({*spec.first, std::min(spec.last.value_or(size - 1), size - 1)});
        }
    }
    return spans;
}

}  // namespace stand_in
