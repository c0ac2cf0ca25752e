/*
 * Compiles a pattern with ICU and searches text with it, splitting the first match into the text
 * before it, the match itself and the text after it, all returned as UTF-8. make converts the
 * pattern to ICU's UTF-16 string through the bridge and maps the options to ICU flags. It returns
 * empty on any compile failure. The compiled pattern is held through a shared pointer. firstMatch
 * converts the text the same way and builds its own matcher for each search.
 */
#include "foundation/RegularExpression.h"

#include <unicode/regex.h>

#include "IcuBridge.h"

namespace foundation {

struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

std::optional<RegularExpression> RegularExpression::make(std::string_view pattern, unsigned options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    // Only the CaseInsensitive bit of options is read here; any other bit has no effect on the
    // compiled pattern.
    const uint32_t flags = (options & CaseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(icu::RegexPattern::compile(icu_bridge::toUnicode(pattern), flags, where, status));
    // Both checks matter: ICU reports errors through status, and firstMatch dereferences the
    // pattern without checking it again.
    if (U_FAILURE(status) || !compiled->pattern) return std::nullopt;
    return RegularExpression(std::move(compiled));
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view text) const {
    const icu::UnicodeString unicode = icu_bridge::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    // A matcher per search: the pattern is shared, matchers are not.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(unicode, status));
    // No match is reported the same way as an ICU error: as an empty result.
    if (U_FAILURE(status) || !matcher || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    // start and end are UTF-16 offsets into `unicode`, so the pieces are cut there and only then
    // converted; for example, "b+" in "abbc" gives 1 and 3, and so "a", "bb" and "c".
    const int32_t start = matcher->start(status), end = matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Match{icu_bridge::toUtf8(unicode.tempSubString(0, start)),
                 icu_bridge::toUtf8(unicode.tempSubString(start, end - start)),
                 icu_bridge::toUtf8(unicode.tempSubString(end))};
}

}  // namespace foundation
