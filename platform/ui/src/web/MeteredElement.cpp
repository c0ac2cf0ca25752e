/*
 * Helpers that Metered elements use to price selector tries: a case-blind tag test rules out
 * selectors for other tags at once, and structural pseudo-classes and sibling combinators are
 * charged the number of the parent's children.
 */
#include "web/MeteredElement.h"

#include <strings.h>

#include <string_view>

namespace ui::web {

bool isMetered(const litehtml::element& element) { return dynamic_cast<const MeteredMark*>(&element) != nullptr; }

// An element without a parent counts zero siblings, so a scan from it is never charged.
uint64_t siblingCount(const litehtml::element& element) {
    const auto parent = element.parent();
    return parent ? parent->get_children_count() : 0;
}

bool namesAnotherTag(const litehtml::css_element_selector& selector, const std::string& tag) {
    // An empty tag or "*" matches any tag.
    return !selector.m_tag.empty() && selector.m_tag != "*" && strcasecmp(selector.m_tag.c_str(), tag.c_str()) != 0;
}

uint64_t structuralScan(const litehtml::css_element_selector& selector, const litehtml::element& element) {
    for (const litehtml::css_attribute_selector& attribute : selector.m_attrs) {
        if (attribute.condition != litehtml::select_pseudo_class) continue;
        const std::string_view name = attribute.val;   // lower case, arguments included
        // For example, ":nth-child(2)" or ":last-of-type" is charged every sibling, while ":hover"
        // is charged nothing.
        for (std::string_view scanning : {"nth-", "first-", "last-", "only-"})
            if (name.starts_with(scanning)) return siblingCount(element);
    }
    return 0;
}

}  // namespace ui::web
