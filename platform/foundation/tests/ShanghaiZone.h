// The zone the calendar and date-formatting tests read their dates in.
#pragma once

#include "foundation/Date.h"

namespace foundation {

inline const TimeZone kShanghai = *TimeZone::named("Asia/Shanghai");

}  // namespace foundation
