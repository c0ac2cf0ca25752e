#include "web/layout/PresentationalElements.h"

#include "web/layout/PageElement.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace ui::web {
namespace {

bool is(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// A length as old attributes write it: whole pixels, or a percentage. Anything else is ignored
// (the value goes into a style declaration, so nothing but digits and the unit may pass).
std::optional<std::string> lengthOf(const char* value, bool percentAllowed = true) {
    if (!value) return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*value))) ++value;
    long number = 0;
    const char* p = value;
    for (; std::isdigit(static_cast<unsigned char>(*p)) && number < 100000; ++p) number = number * 10 + (*p - '0');
    if (p == value) return std::nullopt;
    if (*p == '%' && percentAllowed) return std::to_string(number) + "%";
    return std::to_string(number) + "px";
}

// A colour name or #hex, as written; nothing that could end the declaration.
std::optional<std::string> colourOf(const char* value) {
    if (!value || !*value || std::strlen(value) > 32) return std::nullopt;
    for (const char* p = value; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '#') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> keywordOf(const char* value, std::initializer_list<const char*> allowed) {
    for (const char* keyword : allowed)
        if (is(value, keyword)) return std::string(keyword);
    return std::nullopt;
}

// An ordered list's type: its five kinds of numbers, told apart by case.
std::optional<std::string> numberingOf(const char* value) {
    static constexpr std::pair<const char*, const char*> kinds[] = {
        {"1", "decimal"}, {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"}, {"I", "upper-roman"}};
    for (const auto& [type, style] : kinds)
        if (value && std::strcmp(value, type) == 0) return std::string(style);
    return std::nullopt;
}

// A font face: names separated by commas, nothing that could end the declaration.
std::optional<std::string> fontFamilyOf(const char* value) {
    if (!value || !*value || std::strlen(value) > 200) return std::nullopt;
    for (const char* p = value; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c < 0x80 && !std::strchr(" ,-_", c)) return std::nullopt;
    }
    return std::string(value);
}

// A border attribute: present with no number means 1.
int borderWidthOf(const char* value) {
    if (!value) return 0;
    if (!*value) return 1;
    return std::atoi(value) > 0 ? std::min(std::atoi(value), 100) : 0;
}

struct Declarations {
    std::string text;
    void add(const char* property, const std::optional<std::string>& value) {
        if (!value) return;
        text += property;
        text += ':';
        text += *value;
        text += ';';
    }
};

void addCellAlignment(Declarations& css, const litehtml::element& element) {
    css.add("text-align", keywordOf(element.get_attr("align"), {"left", "center", "right", "justify"}));
    css.add("vertical-align", keywordOf(element.get_attr("valign"), {"top", "middle", "bottom", "baseline"}));
    css.add("background-color", colourOf(element.get_attr("bgcolor")));
}

// The nearest table around an element, when it is a cell or a row.
const litehtml::element* tableOf(const litehtml::element& element) {
    for (auto ancestor = element.parent(); ancestor; ancestor = ancestor->parent())
        if (is(ancestor->get_tagName(), "table")) return ancestor.get();
    return nullptr;
}

// litehtml's element with the attributes' style added once it has read its own.
template <class Base>
class Presentational : public Base {
public:
    explicit Presentational(const std::shared_ptr<litehtml::document>& document) : Base(document) {}
    void parse_attributes() override {
        Base::parse_attributes();
        const std::string css = presentationalStyle(*this, tableOf(*this));
        if (!css.empty()) this->m_style.add(css.c_str(), "", this);
    }
};

// An image that shows its alt text, in its font and colour, once the picture cannot be shown.
class ImageWithAltText : public litehtml::el_image {
public:
    ImageWithAltText(const std::shared_ptr<litehtml::document>& document, const ImageSource& images)
        : el_image(document), images_(images) {}

    void parse_attributes() override {
        el_image::parse_attributes();
        const std::string css = presentationalStyle(*this, nullptr);
        if (!css.empty()) m_style.add(css.c_str(), "", this);
    }

    void parse_styles(bool is_reparse) override {
        el_image::parse_styles(is_reparse);
        shownDisplay_ = m_display;
    }

    // A broken picture that says it is none (an empty alt) is laid out as nothing at all, not
    // even a line of its own: before each layout, since pictures break as they arrive.
    void settle() { m_display = representsNothing() ? litehtml::display_none : shownDisplay_; }

    int render(int x, int y, int max_width, bool second_pass) override {
        const int width = el_image::render(x, y, max_width, second_pass);
        if (!showsAlt() || m_pos.width > 0 || m_pos.height > 0) return width;
        const litehtml::size text = altTextSize();   // no size given: the text's own
        m_pos.width = text.width;
        m_pos.height = text.height;
        return m_pos.width + content_margins_left() + content_margins_right();
    }

    void get_content_size(litehtml::size& sz, int max_width) override {
        el_image::get_content_size(sz, max_width);
        if (showsAlt() && sz.width == 0 && sz.height == 0) sz = altTextSize();
    }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        el_image::draw(hdc, x, y, clip);
        if (!showsAlt()) return;
        litehtml::position place = m_pos;
        place.x += x;
        place.y += y;
        get_document()->container()->draw_text(hdc, get_attr("alt"), get_font(), get_color("color", true), place);
    }

private:
    bool showsAlt() const {
        const char* alt = get_attr("alt");
        return alt && *alt && images_.isBrokenImage(get_attr("src"), nullptr);
    }

    bool representsNothing() const {
        const char* alt = get_attr("alt");
        return alt && !*alt && images_.isBrokenImage(get_attr("src"), nullptr);
    }

    litehtml::size altTextSize() {
        litehtml::font_metrics metrics;
        const litehtml::uint_ptr font = get_font(&metrics);
        litehtml::size text;
        text.width = get_document()->container()->text_width(get_attr("alt"), font);
        text.height = metrics.height;
        return text;
    }

    const ImageSource& images_;
    litehtml::style_display shownDisplay_ = litehtml::display_inline_block;
};

}  // namespace

std::string presentationalStyle(const litehtml::element& element, const litehtml::element* table) {
    const char* tag = element.get_tagName();
    Declarations css;
    if (is(tag, "table")) {
        if (const int width = borderWidthOf(element.get_attr("border")))
            css.add("border", std::to_string(width) + "px outset #808080");
        css.add("background-color", colourOf(element.get_attr("bgcolor")));
    } else if (is(tag, "td") || is(tag, "th")) {
        if (table && borderWidthOf(table->get_attr("border")) > 0) css.add("border", "1px inset #808080");
        if (table) css.add("padding", lengthOf(table->get_attr("cellpadding"), false));
        addCellAlignment(css, element);
        css.add("height", lengthOf(element.get_attr("height")));
        if (element.get_attr("nowrap")) css.add("white-space", "nowrap");
    } else if (is(tag, "tr")) {
        addCellAlignment(css, element);
    } else if (is(tag, "ol")) {
        css.add("list-style-type", numberingOf(element.get_attr("type")));
    } else if (is(tag, "ul")) {
        css.add("list-style-type", keywordOf(element.get_attr("type"), {"disc", "circle", "square"}));
    } else if (is(tag, "font")) {
        css.add("font-family", fontFamilyOf(element.get_attr("face")));
    } else if (is(tag, "hr")) {
        css.add("width", lengthOf(element.get_attr("width")));
        // The size is the rule's whole height, its two border lines included.
        if (const char* size = element.get_attr("size"); size && std::atoi(size) > 0)
            css.add("height", std::to_string(std::max(0, std::min(std::atoi(size), 1000) - 2)) + "px");
        // A colour or noshade makes it a solid bar of that colour (grey).
        const auto colour = element.get_attr("color") ? colourOf(element.get_attr("color"))
                            : element.get_attr("noshade") ? std::optional<std::string>("#808080")
                                                          : std::nullopt;
        if (colour) {
            css.add("border", "1px solid " + *colour);
            css.add("background-color", colour);
        }
        const char* align = element.get_attr("align");
        css.add("margin-left", is(align, "left") ? "0" : is(align, "right") || is(align, "center") ? "auto" : std::optional<std::string>());
        css.add("margin-right", is(align, "right") ? "0" : is(align, "left") || is(align, "center") ? "auto" : std::optional<std::string>());
    } else if (is(tag, "img")) {
        css.add("float", keywordOf(element.get_attr("align"), {"left", "right"}));
    } else if (is(tag, "body")) {
        css.add("background-color", colourOf(element.get_attr("bgcolor")));
        css.add("color", colourOf(element.get_attr("text")));
    }
    return css.text;
}

void settleImage(litehtml::element& image) {
    if (auto* withAlt = dynamic_cast<ImageWithAltText*>(&image)) withAlt->settle();
}

std::shared_ptr<litehtml::element> createPageElement(const char* tag, const std::shared_ptr<litehtml::document>& document,
                                                     const ImageSource& images) {
    // litehtml's own class for each tag, under the attributes' style.
    auto make = [&]<class Element>(auto&&... more) {
        return std::make_shared<PageElement<Element>>(document, more...);
    };
    if (is(tag, "table")) return make.operator()<Presentational<litehtml::el_table>>();
    if (is(tag, "td") || is(tag, "th")) return make.operator()<Presentational<litehtml::el_td>>();
    if (is(tag, "tr")) return make.operator()<Presentational<litehtml::el_tr>>();
    if (is(tag, "hr") || is(tag, "ol") || is(tag, "ul")) return make.operator()<Presentational<litehtml::html_tag>>();
    if (is(tag, "font")) return make.operator()<Presentational<litehtml::el_font>>();
    if (is(tag, "body")) return make.operator()<Presentational<litehtml::el_body>>();
    if (is(tag, "img")) return make.operator()<ImageWithAltText>(images);
    if (is(tag, "a")) return make.operator()<litehtml::el_anchor>();
    if (is(tag, "base")) return make.operator()<litehtml::el_base>();
    if (is(tag, "br")) return make.operator()<litehtml::el_break>();
    if (is(tag, "div")) return make.operator()<litehtml::el_div>();
    if (is(tag, "link")) return make.operator()<litehtml::el_link>();
    if (is(tag, "p")) return make.operator()<litehtml::el_para>();
    if (is(tag, "title")) return make.operator()<litehtml::el_title>();
    // A list item numbers itself in litehtml's own class, which it does not publish. Style sheets
    // and scripts hold text and lay nothing out.
    if (is(tag, "li") || is(tag, "style") || is(tag, "script")) return nullptr;
    return make.operator()<litehtml::html_tag>();
}

}  // namespace ui::web
