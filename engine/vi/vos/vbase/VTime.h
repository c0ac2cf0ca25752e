// Clock and date routines of the engine base.
#pragma once

#include <cstdint>

namespace _tavin_vi {

struct tagVTime {
    int64_t year;
    uint64_t month : 4;
    uint64_t day : 5;
    uint64_t hour : 5;
    uint64_t minute : 6;
    uint64_t second : 6;
    uint64_t rest : 38;  // left as the caller had them
};

struct tagVTimeSecsMs {
    uint32_t seconds;       // since 1970-01-01 UTC
    int32_t milliseconds;   // 0-999
};

// Milliseconds of a monotonic clock, truncated to 32 bits: it wraps, so compare two
// ticks by subtraction. A change of the wall clock moves no time-out.
uint32_t V_GetTickCount();
int V_GetLocalTime(tagVTime* time);
uint64_t V_GetTimeSecs();
int V_GetTimeSecsMs(tagVTimeSecsMs* pair);

}  // namespace _tavin_vi
