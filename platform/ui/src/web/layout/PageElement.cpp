#include "web/layout/PageElement.h"

#include <strings.h>

#include <cmath>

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
