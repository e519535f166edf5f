// The core's clock: milliseconds of a monotonic clock, for the rules that count events over time (browser restarts,
// script dialogs). A down-call: each platform program defines it (base/clock_win32.cpp, base/clock_posix.cpp);
// tests/fakes/ sets it by hand.
#pragma once

#include <cstdint>

std::int64_t MonotonicMilliseconds();
