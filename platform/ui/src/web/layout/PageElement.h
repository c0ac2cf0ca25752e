// What every element the web view makes for litehtml adds to litehtml's own: styling that tells a
// rule naming another tag apart at once (every rule is tried on every element), inherited style
// looked up once per element, line heights a page gives in fractions of a pixel kept in whole
// pixels without losing the fractions, and sizes kept to what can be laid out and drawn: font
// sizes, line heights and lengths (borders too), which litehtml multiplies and adds up in int,
// stop where a browser's would.
#pragma once

// litehtml's headers lean on what litehtml.h includes before them.
#include <litehtml/litehtml.h>
#include <litehtml/html_tag.h>

#include <algorithm>
#include <string>
#include <utility>

#include "web/layout/InheritedStyle.h"
#include "web/layout/TableGrid.h"
#include "web/layout/WebFont.h"

namespace ui::web {

// The largest line height drawn, in pixels.
constexpr int kMostLineHeight = 3 * kMostFontSize;

// Whether `selector` names a tag other than `tag` (and so matches no element of `tag`).
bool namesAnotherTag(const litehtml::css_element_selector& selector, const std::string& tag);
// `length` within what a page can be laid out at: a million pixels at most (in its own unit, at
// `fontSize` pixels an em), a thousand times what a percentage takes.
void clampLength(litehtml::css_length& length, int fontSize);
// A length of laid-out pixels within the same million.
int clampPixels(int pixels);

// The line height an element's style gives, in pixels and their fractions, before litehtml cuts
// it to whole pixels.
class ExactLineHeight {
public:
    virtual ~ExactLineHeight() = default;
    // 0 for the font's own, and for units left to litehtml.
    double exactLineHeight() const { return exactLineHeight_; }
    // The whole pixels the element's lines are laid out at.
    virtual void setLineHeight(int pixels) = 0;

protected:
    double exactLineHeight_ = 0;
};

// The line height, in pixels and their fractions, that `value` (a style's "line-height") gives at
// `fontSize`; 0 for the font's own and for units left to litehtml.
double exactLineHeight(const char* value, int fontSize);
// The line height litehtml worked out in int (`laidOut`) for `value` at `fontSize`, within what
// can be drawn: one past the most (or past int, where litehtml's conversion overflowed) is the
// most, and a negative one, which no page may give, the font's own (`fontsOwn`).
int lineHeightWithin(const char* value, int fontSize, int laidOut, int fontsOwn);

// litehtml lays lines out in whole pixels and cuts a line height's fraction off, so a page whose
// lines are 25.6 pixels apart (line-height 1.6 at 16 pixels) came out a fiftieth shorter than in
// a browser. Once the page's style is whole, its line heights are rounded in the page's order
// instead, each the way that keeps what they asked so far and what they got within half a pixel:
// blocks alike take 26, 25, 26, 25, 26 ... pixels, 25.6 on average. Text inside a line takes its
// block's lines.
void roundLineHeights(const litehtml::element::ptr& root);

template <class Base>
class PageElement : public Base, public ExactLineHeight {
public:
    template <class... Args>
    explicit PageElement(Args&&... args) : Base(std::forward<Args>(args)...) {}

    int select(const litehtml::css_selector& selector, bool applyPseudo) override {
        if (namesAnotherTag(selector.m_right, this->m_tag)) return litehtml::select_no_match;
        return Base::select(selector, applyPseudo);
    }

    // Sizes within what can be drawn, before the children read them.
    // A negative size (a negative percentage) is none: the font is drawn at its least already.
    void init_font() override {
        Base::init_font();
        this->m_font_size = std::clamp(this->m_font_size, 0, kMostFontSize);
    }
    void parse_styles(bool isReparse) override {
        // The page's style is whole: what this element and those around it set stays.
        inheritedStyle_.forget();
        styled_ = true;
        Base::parse_styles(isReparse);
        const char* lineHeight = get_style_property("line-height", true, "normal");
        this->m_line_height = lineHeightWithin(lineHeight, this->m_font_size, this->m_line_height,
                                               this->m_font_metrics.height);
        exactLineHeight_ = web::exactLineHeight(lineHeight, this->m_font_size);
        clampLengths();
    }

    // A table's grid is made in time that grows with its cells (TableGrid.h); then, as litehtml's
    // own does, the children are readied.
    void init() override {
        if (!isTable(this->m_display)) return Base::init();
        makeTableGrid(*this, this->m_grid);
        for (const litehtml::element::ptr& child : this->m_children) child->init();
    }

    void setLineHeight(int pixels) override { this->m_line_height = std::clamp(pixels, 0, kMostLineHeight); }

    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        if (!inherited || !styled_) return Base::get_style_property(name, inherited, def);
        const char* value = inheritedStyle_.find(name, [&] { return Base::get_style_property(name, true, nullptr); });
        return value ? value : def;
    }

private:
    // Every length the element's style gives: margins, padding, borders and their corners, sizes,
    // offsets, the first line's indent, a table's spacing.
    void clampLengths() {
        auto& margins = this->m_css_margins;
        auto& padding = this->m_css_padding;
        auto& borders = this->m_css_borders;
        auto& offsets = this->m_css_offsets;
        litehtml::css_length* lengths[] = {
            &margins.left, &margins.right, &margins.top, &margins.bottom, &padding.left, &padding.right,
            &padding.top, &padding.bottom, &borders.left.width, &borders.top.width, &borders.right.width,
            &borders.bottom.width, &borders.radius.top_left_x, &borders.radius.top_left_y,
            &borders.radius.top_right_x, &borders.radius.top_right_y, &borders.radius.bottom_left_x,
            &borders.radius.bottom_left_y, &borders.radius.bottom_right_x, &borders.radius.bottom_right_y,
            &this->m_css_width, &this->m_css_height, &this->m_css_min_width, &this->m_css_min_height,
            &this->m_css_max_width, &this->m_css_max_height, &offsets.left, &offsets.right, &offsets.top,
            &offsets.bottom, &this->m_css_text_indent, &this->m_css_border_spacing_x, &this->m_css_border_spacing_y,
        };
        for (litehtml::css_length* length : lengths) clampLength(*length, this->m_font_size);
        // litehtml works the widths of the top and bottom borders out as it reads the style.
        auto& widths = this->m_borders;
        for (int* width : {&widths.left, &widths.right, &widths.top, &widths.bottom}) *width = clampPixels(*width);
    }

    mutable InheritedStyle inheritedStyle_;
    bool styled_ = false;   // from parse_styles on
};

}  // namespace ui::web
