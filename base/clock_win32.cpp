#include <windows.h>

#include "base/clock.h"

// GetTickCount64 does not wrap and does not follow changes of the wall clock.
std::int64_t MonotonicMilliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }
