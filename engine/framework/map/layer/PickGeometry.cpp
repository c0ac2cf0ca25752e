/*
 * Builds the pick answer's geometry text from a single CComplexPt point.
 */
#include "framework/map/layer/PickGeometry.h"

#include <climits>

#include "vi/com/util/spatial/ComplexPt.h"

namespace _tavin_framework {

_tavin_vi::CVString PickGeometryText(int32_t x, int32_t y) {
    // Widens to 64 bits before scaling. For example, x = 30000000 gives 3000000000, which the next
    // check refuses instead of wrapping.
    const int64_t hx = int64_t(x) * 100, hy = int64_t(y) * 100;
    if (hx < INT_MIN || hx > INT_MAX || hy < INT_MIN || hy > INT_MAX) return _tavin_vi::CVString();
    const _tavin_vi::CComplexPt point(_tavin_vi::_VPoint{int(hx), int(hy)});
    _tavin_vi::CVString text;
    // A non-positive result from ToString leaves the text empty.
    if (point.ToString(text) <= 0) text.Empty();
    return text;
}

}  // namespace _tavin_framework
