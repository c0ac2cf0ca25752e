// The "geo" text of a picked point, as the pick answers of the layers carry it.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// The text form of a one-point geometry at a plane point, in hundredths of a unit as the
// text form keeps it; empty when those do not fit its integers.
_tavin_vi::CVString PickGeometryText(int32_t x, int32_t y);

}  // namespace _tavin_framework
