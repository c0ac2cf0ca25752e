/*
 * Reads the monotonic clock for millisecond ticks and the wall clock for local calendar fields or
 * for epoch seconds with milliseconds. The two routines that fill a caller's struct return 0 for a
 * null pointer and 1 once it is filled.
 */
#include "vi/vos/vbase/VTime.h"

#include <sys/time.h>
#include <time.h>

namespace _tavin_vi {

uint32_t V_GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The product is formed in 64 bits and only the sum is cut to 32: 5 s and 250000000 ns give
    // 5250.
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

int V_GetLocalTime(tagVTime* time) {
    if (!time) return 0;
    const time_t now = ::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    time->year = local.tm_year + 1900;
    time->month = unsigned(local.tm_mon + 1);
    time->day = unsigned(local.tm_mday);
    time->hour = unsigned(local.tm_hour);
    time->minute = unsigned(local.tm_min);
    time->second = unsigned(local.tm_sec);
    return 1;
}

uint64_t V_GetTimeSecs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return uint64_t(now.tv_sec);
}

int V_GetTimeSecsMs(tagVTimeSecsMs* pair) {
    if (!pair) return 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    pair->seconds = uint32_t(now.tv_sec);
    pair->milliseconds = int32_t(now.tv_usec / 1000);
    return 1;
}

}  // namespace _tavin_vi
