/*
 * Derives the page process's memory limit from the configured value or the machine's size, and
 * logs that limit when a process ends past it.
 */
#include "browser/browser_memory.h"

#include <algorithm>

#include "config/app_config.h"
#include "log/log.h"

const wchar_t kOverMemoryLimitLog[] = L"Page process ended past its memory limit of ";

std::int32_t MemoryLimitFor(std::int32_t configuredMiB, std::int64_t machineMiB) {
    if (configuredMiB > 0) return std::max(configuredMiB, kMinMemoryLimitMiB);
    const std::int64_t share = machineMiB / kMemoryLimitShareOfMachine;
    if (share <= 0) return 0;
    // Compared in 64 bits, so the cast cannot overflow: 16384 MiB halves to 8192, cut to 4096.
    return static_cast<std::int32_t>(std::min<std::int64_t>(share, kDefaultMemoryLimitCeilingMiB));
}

std::int32_t PageMemoryLimitMiB() { return MemoryLimitFor(gAppConfig.memoryLimitMiB, MachineMemoryMiB()); }

void OnProcessOverMemoryLimit() {
    WriteLog(kOverMemoryLimitLog + std::to_wstring(PageMemoryLimitMiB()) + L" MiB");
}
