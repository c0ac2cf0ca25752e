#include "foundation/DateFormatter.h"

#include <algorithm>

#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include "IcuBridge.h"

namespace foundation {
namespace {

using icu_bridge::toUnicode;
using icu_bridge::toUtf8;

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ICU's strict parsing wants as many digits as the pattern shows, at least
// at the end of the text; the phone's formatter reads "2014-1-5" with
// "yyyy-MM-dd". So two-letter month, day, hour, minute and second fields
// that stand between literals become one-letter fields (any digit count)
// for parsing. Fields that abut another field keep their width, which is
// what splits "20140131" for "yyyyMMdd".
std::string loosePattern(std::string_view pattern) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'' || quoted || !isPatternLetter(c)) {
            if (c == '\'') quoted = !quoted;
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        const bool abutsBefore = i > 0 && isPatternLetter(pattern[i - 1]);
        const bool abutsAfter = i + run < pattern.size() && isPatternLetter(pattern[i + run]);
        const bool numeric = std::string_view("MdHhms").find(c) != std::string_view::npos;
        const bool loosen = numeric && run == 2 && !abutsBefore && !abutsAfter;
        out.append(loosen ? 1 : run, c);
        i += run;
    }
    return out;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern, const TimeZone& zone,
                                                  std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale(std::string(locale).c_str()),
                                                          status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icu_bridge::makeZone(zone).release());
    // Strict: literals must match and values must be in range (no month 13).
    format->setLenient(false);
    return format;
}

}  // namespace

struct DateFormatter::Impl {
    std::mutex mutex;
    // Both null when ICU refused the pattern.
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::SimpleDateFormat> parse;
};

DateFormatter::DateFormatter(std::string_view pattern, TimeZone zone, std::string_view locale)
    : impl_(std::make_unique<Impl>()) {
    impl_->format = makeFormat(pattern, zone, locale);
    impl_->parse = makeFormat(loosePattern(pattern), zone, locale);
    if (!impl_->format || !impl_->parse) {
        impl_->format.reset();
        impl_->parse.reset();
    }
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::format(Date date) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->format) return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    impl_->format->format(icu_bridge::toUDate(date), text, nullptr, status);
    return U_FAILURE(status) ? std::string() : toUtf8(text);
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->parse) return std::nullopt;
    const icu::UnicodeString input = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = impl_->parse->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return icu_bridge::fromUDate(parsed);
}

std::vector<std::string> DateFormatter::shortWeekdaySymbols(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale(std::string(locale).c_str()), status);
    if (U_FAILURE(status)) return {};
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getShortWeekdays(count);
    std::vector<std::string> out;
    // ICU's list is indexed by UCAL_SUNDAY (1) .. UCAL_SATURDAY (7); entry 0 is empty.
    for (int32_t i = UCAL_SUNDAY; i < count && i <= UCAL_SATURDAY; ++i) out.push_back(toUtf8(names[i]));
    return out;
}

std::string DateFormatter::rfc1123String(Date date) {
    static const DateFormatter formatter("EEE, dd MMM yyyy HH:mm:ss 'GMT'", TimeZone::gmt(), "en_US_POSIX");
    return formatter.format(date);
}

std::optional<Date> DateFormatter::dateFromRfc1123String(std::string_view text) {
    // The day name is read only when a comma shows it is there, the seconds
    // only when the text has exactly two colons.
    const bool hasDayName = text.find(',') != std::string_view::npos;
    const bool hasSeconds = std::ranges::count(text, ':') == 2;
    std::string pattern = hasDayName ? "EEE, " : "";
    pattern += "dd MMM yyyy HH:mm";
    pattern += hasSeconds ? ":ss z" : " z";
    return DateFormatter(pattern, TimeZone::gmt(), "en_US_POSIX").parse(text);
}

}  // namespace foundation
