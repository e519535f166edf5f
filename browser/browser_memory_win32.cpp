/*
 * Asks Windows for the physical memory, in whole MiB.
 */
#include <windows.h>

#include "platform/system_calls.h"

std::int64_t MachineMemoryMiB() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless dwLength is set first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<std::int64_t>(status.ullTotalPhys / (1024 * 1024));
}
