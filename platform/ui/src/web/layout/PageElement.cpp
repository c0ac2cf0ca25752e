#include "web/layout/PageElement.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::web {
namespace {

// A million pixels: a thousand screens of a long page, and far from where sums of such lengths
// overflow litehtml's int.
constexpr double kMostLengthPixels = 1'000'000;
constexpr double kMostPercentage = 100'000;

// Pixels in one of the unit, at most; none for what is no length.
double pixelsPerUnit(litehtml::css_units units, int fontSize) {
    switch (units) {
        case litehtml::css_units_none:
        case litehtml::css_units_px: return 1;
        case litehtml::css_units_in: return 96;
        case litehtml::css_units_cm: return 96 / 2.54;
        case litehtml::css_units_mm: return 9.6 / 2.54;
        case litehtml::css_units_pt: return 96.0 / 72;
        case litehtml::css_units_pc: return 16;
        case litehtml::css_units_em: return std::max(fontSize, 1);
        case litehtml::css_units_ex: return std::max(fontSize / 2, 1);
        case litehtml::css_units_rem: return kMostFontSize;
        // A hundredth of a view a phone or a desktop shows.
        case litehtml::css_units_vw:
        case litehtml::css_units_vh:
        case litehtml::css_units_vmin:
        case litehtml::css_units_vmax: return 100;
        default: return 0;
    }
}

}  // namespace

bool namesAnotherTag(const litehtml::css_element_selector& selector, const std::string& tag) {
    return !selector.m_tag.empty() && selector.m_tag != "*" && strcasecmp(selector.m_tag.c_str(), tag.c_str()) != 0;
}

int clampPixels(int pixels) {
    return int(std::clamp<double>(pixels, -kMostLengthPixels, kMostLengthPixels));
}

double exactLineHeight(const char* value, int fontSize) {
    if (!value) return 0;
    litehtml::css_length length;
    length.fromString(value, "normal");
    if (length.is_predefined() || std::isnan(length.val())) return 0;
    switch (length.units()) {
        case litehtml::css_units_none:
        case litehtml::css_units_em: return length.val() * fontSize;
        case litehtml::css_units_percentage: return length.val() * fontSize / 100;
        case litehtml::css_units_px:
        case litehtml::css_units_pt: return length.val() * pixelsPerUnit(length.units(), fontSize);
        default: return 0;
    }
}

int lineHeightWithin(const char* value, int fontSize, int laidOut, int fontsOwn) {
    litehtml::css_length length;
    length.fromString(value ? value : "normal", "normal");
    if (length.is_predefined() || std::isnan(length.val())) return std::clamp(laidOut, 0, kMostLineHeight);
    if (length.val() < 0) return std::clamp(fontsOwn, 0, kMostLineHeight);
    // litehtml converts a float past int to int's least.
    if (laidOut < 0 || exactLineHeight(value, fontSize) > kMostLineHeight) return kMostLineHeight;
    return std::min(laidOut, kMostLineHeight);
}

void roundLineHeights(const litehtml::element::ptr& root) {
    double carry = 0;   // what the line heights rounded so far asked for beyond what they got
    std::vector<litehtml::element*> stack{root.get()};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        for (size_t i = element->get_children_count(); i-- > 0;) stack.push_back(element->get_child(int(i)).get());
        auto* exact = dynamic_cast<ExactLineHeight*>(element);
        if (!exact || exact->exactLineHeight() <= 0 || exact->exactLineHeight() > kMostLineHeight) continue;
        const auto parent = element->parent();
        const auto* around = dynamic_cast<const ExactLineHeight*>(parent.get());
        if (element->get_display() == litehtml::display_inline && around &&
            around->exactLineHeight() == exact->exactLineHeight()) {
            exact->setLineHeight(parent->line_height());
            continue;
        }
        const double chosen = std::floor(exact->exactLineHeight() + carry + 0.5);
        carry += exact->exactLineHeight() - chosen;
        exact->setLineHeight(int(chosen));
    }
}

void clampLength(litehtml::css_length& length, int fontSize) {
    if (length.is_predefined()) return;
    const bool percentage = length.units() == litehtml::css_units_percentage;
    const double perUnit = pixelsPerUnit(length.units(), fontSize);
    if (!percentage && perUnit == 0) return;   // a resolution, not a length
    const double most = percentage ? kMostPercentage : kMostLengthPixels / perUnit;
    const double value = length.val();
    if (std::isnan(value)) length.set_value(0, length.units());
    else if (std::fabs(value) > most) length.set_value(float(std::copysign(most, value)), length.units());
}

}  // namespace ui::web
