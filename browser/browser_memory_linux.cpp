/*
 * Works out physical memory from sysconf's page count and page size.
 */
#include <unistd.h>

#include "platform/system_calls.h"

std::int64_t MachineMemoryMiB() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying: a 32-bit long would overflow at 2 GiB.
    return static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024);
}
