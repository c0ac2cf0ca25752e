// Regular expressions over UTF-8 text (ICU's syntax, as the phone platform's),
// for the few places that look for patterns in what they show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// A compiled pattern; immutable, cheap to copy, safe to use from any thread.
class RegularExpression {
public:
    enum Options : unsigned { None = 0, CaseInsensitive = 1 };

    // The text around and of a match. Bytes that are not UTF-8 read as U+FFFD.
    struct Match {
        std::string before;
        std::string matched;
        std::string after;
    };

    // None when the pattern does not compile.
    static std::optional<RegularExpression> make(std::string_view pattern, unsigned options = None);

    // The first match in the text, or none.
    std::optional<Match> firstMatch(std::string_view text) const;

private:
    struct Compiled;
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace foundation
