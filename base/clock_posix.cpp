/*
 * Reads CLOCK_MONOTONIC, truncated to whole milliseconds: 2 s and 1999999 ns give 2001.
 */
#include <time.h>

#include "base/clock.h"

std::int64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
