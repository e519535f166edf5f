/*
 * Chooses between the configured page memory limit and one derived from the machine's memory.
 */
#include "browser/browser_memory.h"

#include <algorithm>
#include <limits>

#include "config/app_config.h"

std::int32_t PageMemoryLimitMiB() {
    if (gAppConfig.memoryLimitMiB > 0) return std::max(gAppConfig.memoryLimitMiB, kMinMemoryLimitMiB);
    const std::int64_t share = MachineMemoryMiB() / kMemoryLimitShareOfMachine;
    if (share <= 0) return 0;
    // The cap keeps the narrowing cast in range.
    return static_cast<std::int32_t>(std::min<std::int64_t>(share, std::numeric_limits<std::int32_t>::max()));
}
