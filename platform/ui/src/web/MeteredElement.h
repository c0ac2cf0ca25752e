// Every element the web view makes for litehtml counts the work litehtml spends through it as it
// is spent, at the calls litehtml makes on elements: siblings looked through by structural
// selectors, table parts it would put table boxes of its own around, boxes laid out and inline
// boxes placed on lines inside boxes that lay them out more than once. Past a page's budget the
// costly selectors match nothing, such table parts are blocks, and the layout stops, to be done
// again with the rest of the page plain (WebDocument::layout). (The page's words are counted as
// the container splits its text.) The element also keeps its font size and line height to what
// can be drawn: litehtml multiplies them down the tree in int, and a few nested percentages
// overflow.
#pragma once

// litehtml's headers lean on what litehtml.h includes before them.
#include <litehtml/litehtml.h>
#include <litehtml/html_tag.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "web/InheritedStyle.h"
#include "web/PlainLayout.h"
#include "web/WorkMeter.h"

namespace ui::web {

// What litehtml may spend on one page beyond making its elements.
struct PageMeters {
    // Siblings looked through by structural selectors (":nth-child", ":last-of-type", "~", "+"
    // ...) while the page is styled: one such try on an element of a long run of siblings scans
    // them all. About 10 ms of a release build; past it those selectors match nothing.
    static constexpr uint64_t kMostSiblingScans = 1'000'000;
    // Boxes laid out and inline boxes placed, in one layout of the page, inside a box that lays
    // what it holds out more than once (laysOutMoreThanOnce): tables lay their cells out about
    // three times, floats and inline blocks their content twice, for each layout of what holds
    // them. Outside such boxes each box is laid out once a layout, bounded by the page's elements
    // and words, and costs nothing here. About 12 ms of a release build.
    static constexpr uint64_t kMostLayoutWork = 12'000;

    // Table parts outside the part or table they belong in (a cell given by style that is not in
    // a row, a row not in a table), and tables and parts holding what does not belong in them:
    // litehtml makes table boxes of its own around or inside each, which it styles and lays out
    // as deep as they nest. Past it such a part is a block, with the parts it holds.
    static constexpr uint64_t kMostStrayTableParts = 200;
    // Words and spaces of the page's text, each a box litehtml makes, styles, places on a line
    // and draws (splitWords): about 50 ms of a release build. Past it the rest of the text comes
    // in runs of a few words (splitRuns), each one box.
    static constexpr uint64_t kMostWords = 20'000;

    WorkMeter siblingScans{kMostSiblingScans};
    WorkMeter strayTableParts{kMostStrayTableParts};
    WorkMeter words{kMostWords};
    WorkMeter layout{kMostLayoutWork};
    // The element at which the layout's budget ran out; null while it has not.
    litehtml::element* layoutRanOutAt = nullptr;
    // Boxes being laid out that lay what they hold out more than once.
    uint32_t repeatingLayouts = 0;

    // A layout of the page starts: with the budget, or with none (once the rest is plain).
    void startLayout(bool bounded) {
        layout.restart(bounded ? kMostLayoutWork : UINT64_MAX);
        layoutRanOutAt = nullptr;
        repeatingLayouts = 0;
    }
};

// The largest font size and line height drawn, in pixels.
constexpr int kMostFontSize = 1000;
constexpr int kMostLineHeight = 3 * kMostFontSize;

// Whether `element` is one the web view made (and so meters its own selector tries).
bool isMetered(const litehtml::element& element);
// The siblings a try of `selector` on `element` may look through: its parent's children when
// the selector is structural, else none.
uint64_t structuralScan(const litehtml::css_element_selector& selector, const litehtml::element& element);
// The siblings a sibling combinator looks through from `element` (its parent's children).
uint64_t siblingCount(const litehtml::element& element);
// Whether `selector` names a tag other than `tag` (and so matches no element of `tag`).
bool namesAnotherTag(const litehtml::css_element_selector& selector, const std::string& tag);

// Counts, while it lasts, a box being laid out among the repeating layouts when it lays what it
// holds out more than once.
class RepeatingLayout {
public:
    RepeatingLayout(PageMeters& meters, const litehtml::element& box)
        : meters_(meters), repeats_(laysOutMoreThanOnce(box)) {
        meters_.repeatingLayouts += repeats_;
    }
    ~RepeatingLayout() { meters_.repeatingLayouts -= repeats_; }
    RepeatingLayout(const RepeatingLayout&) = delete;
    RepeatingLayout& operator=(const RepeatingLayout&) = delete;

private:
    PageMeters& meters_;
    const uint32_t repeats_;
};

struct MeteredMark {
    virtual ~MeteredMark() = default;
};

template <class Base>
class Metered : public Base, public MeteredMark {
public:
    template <class... Args>
    explicit Metered(PageMeters& meters, Args&&... args) : Base(std::forward<Args>(args)...), meters_(meters) {}

    // Styling. Every rule of every sheet is tried on every element, and most name another tag:
    // those are told apart at once, before litehtml's walk through the selector.
    int select(const litehtml::css_selector& selector, bool applyPseudo) override {
        if (namesAnotherTag(selector.m_right, this->m_tag)) return litehtml::select_no_match;
        const bool scansSiblings = selector.m_left && (selector.m_combinator == litehtml::combinator_adjacent_sibling ||
                                                       selector.m_combinator == litehtml::combinator_general_sibling);
        if (scansSiblings && !meters_.siblingScans.charge(siblingCount(*this))) return litehtml::select_no_match;
        return Base::select(selector, applyPseudo);
    }
    int select(const litehtml::css_element_selector& selector, bool applyPseudo) override {
        const uint64_t scan = structuralScan(selector, *this);
        if (scan > 0 && !meters_.siblingScans.charge(scan)) return litehtml::select_no_match;
        return Base::select(selector, applyPseudo);
    }
    // A child that is not metered (litehtml's own list items) is charged here, where it scans.
    bool is_nth_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        return chargeScanOf(*el) && Base::is_nth_child(el, num, off, ofType);
    }
    bool is_nth_last_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        return chargeScanOf(*el) && Base::is_nth_last_child(el, num, off, ofType);
    }
    bool is_only_child(const litehtml::element::ptr& el, bool ofType) const override {
        return chargeScanOf(*el) && Base::is_only_child(el, ofType);
    }
    litehtml::element::ptr find_adjacent_sibling(const litehtml::element::ptr& el, const litehtml::css_selector& selector,
                                                 bool applyPseudo, bool* isPseudo) override {
        return chargeScanOf(*el) ? Base::find_adjacent_sibling(el, selector, applyPseudo, isPseudo) : nullptr;
    }
    litehtml::element::ptr find_sibling(const litehtml::element::ptr& el, const litehtml::css_selector& selector,
                                        bool applyPseudo, bool* isPseudo) override {
        return chargeScanOf(*el) ? Base::find_sibling(el, selector, applyPseudo, isPseudo) : nullptr;
    }

    // Sizes within what can be drawn, before the children read them.
    void init_font() override {
        Base::init_font();
        this->m_font_size = std::min(this->m_font_size, kMostFontSize);
    }
    void parse_styles(bool isReparse) override {
        // The page's style is whole: what this element and those around it set stays.
        inheritedStyle_.forget();
        styled_ = true;
        Base::parse_styles(isReparse);
        this->m_line_height = std::min(this->m_line_height, kMostLineHeight);
        if (needsAnonymousTableBoxes(*this) && !meters_.strayTableParts.charge(1)) makeOrdinaryWithParts(*this);
    }

    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        if (!inherited || !styled_) return Base::get_style_property(name, inherited, def);
        const char* value = inheritedStyle_.find(name, [&] { return Base::get_style_property(name, true, nullptr); });
        return value ? value : def;
    }

    // Layout: once the budget is spent, nothing more is laid out in this pass.
    int render(int x, int y, int maxWidth, bool secondPass) override {
        const RepeatingLayout repeating(meters_, *this);
        return chargeLayout(this) ? Base::render(x, y, maxWidth, secondPass) : 0;
    }
    int render_inline(const litehtml::element::ptr& container, int maxWidth) override {
        const RepeatingLayout repeating(meters_, *this);
        return chargeLayout(this) ? Base::render_inline(container, maxWidth) : 0;
    }
    int place_element(const litehtml::element::ptr& el, int maxWidth) override {
        return chargeLayout(el.get()) ? Base::place_element(el, maxWidth) : 0;
    }

private:
    bool chargeScanOf(const litehtml::element& child) const {
        return isMetered(child) || meters_.siblingScans.charge(this->m_children.size());
    }
    bool chargeLayout(litehtml::element* at) {
        if (!meters_.layout.spent() && (meters_.repeatingLayouts == 0 || meters_.layout.charge(1))) return true;
        if (!meters_.layoutRanOutAt) meters_.layoutRanOutAt = at;
        return false;
    }

    PageMeters& meters_;
    mutable InheritedStyle inheritedStyle_;
    bool styled_ = false;   // from parse_styles on
};

}  // namespace ui::web
