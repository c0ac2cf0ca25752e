/*
 * Counts a sheet's selectors in one pass without parsing it. A stack of blocks tells whether the
 * text being read is a list of rules; at each `{` in such a list, the prelude since the last rule
 * boundary is classed, and a style rule adds its top-level commas plus one. Comments and quoted
 * strings are skipped whole.
 */
#include "web/StyleSheetCost.h"

#include <cctype>
#include <vector>

namespace ui::web {
namespace {

enum class Block { Rules, Declarations, Other };

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The block a prelude opens, inside a list of rules.
Block blockAfter(std::string_view prelude) {
    prelude = trimmed(prelude);
    // Any prelude not starting with @ is taken as a selector list, such as "a, b".
    if (!prelude.starts_with('@')) return Block::Declarations;
    for (std::string_view grouping : {"@media", "@supports", "@document", "@-moz-document", "@layer", "@container"})
        if (startsWithNoCase(prelude, grouping)) return Block::Rules;
    // Other at-rules such as @font-face or @page open blocks whose contents count nothing.
    return Block::Other;
}

}  // namespace

size_t selectorCount(std::string_view css) {
    std::vector<Block> blocks{Block::Rules};
    size_t count = 0;
    size_t preludeStart = 0;   // in a list of rules: where the rule being read began
    size_t commas = 0;         // of its prelude, outside parentheses
    int parentheses = 0;
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const size_t end = css.find("*/", i + 2);
            // An unclosed comment ends the count there.
            if (end == std::string_view::npos) break;
            i = end + 1;
            continue;
        }
        if (c == '"' || c == '\'') {
            for (++i; i < css.size() && css[i] != c; ++i)
                if (css[i] == '\\') ++i;
            continue;
        }
        const bool inRules = blocks.back() == Block::Rules;
        if (c == '{') {
            // A brace inside a declaration or Other block opens Other, so nothing nested there
            // counts.
            const Block opened = inRules ? blockAfter(css.substr(preludeStart, i - preludeStart)) : Block::Other;
            // For example, "a, b:not(c, d) {" has one comma outside parentheses and adds 2.
            if (opened == Block::Declarations) count += commas + 1;
            blocks.push_back(opened);
        } else if (c == '}') {
            // The bottom Rules entry is never popped, so stray closing braces change nothing.
            if (blocks.size() > 1) blocks.pop_back();
        } else if (inRules) {
            if (c == '(') ++parentheses;
            else if (c == ')' && parentheses > 0) --parentheses;
            else if (c == ',' && parentheses == 0) ++commas;
            else if (c == ';') preludeStart = i + 1, commas = 0, parentheses = 0;   // an at-rule such as @import
            continue;
        }
        // After a brace, the next rule's prelude starts afresh.
        preludeStart = i + 1;
        commas = 0;
        parentheses = 0;
    }
    return count;
}

}  // namespace ui::web
