// How much memory the engine's page process may take before it is ended as a process failure (the failure page,
// then the player's retry): a level a real game never reaches. browser/browser_lifecycle.cpp asks it at each start.
#pragma once

#include <cstdint>

#include "platform/system_calls.h"

// The limit when config.ini names none: half of the machine's memory, and no more than kDefaultMemoryLimitCeilingMiB,
// so that a runaway page on a large machine is ended long before the machine swaps (half of 24 GiB was 12 GiB). An
// operator whose game needs more names it.
constexpr std::int32_t kMemoryLimitShareOfMachine = 2;
constexpr std::int32_t kDefaultMemoryLimitCeilingMiB = 4096;
// Below this the engine could not hold even a small game: a smaller configured limit is raised to it.
constexpr std::int32_t kMinMemoryLimitMiB = 256;

// `[Browser] MemoryLimitMB` when given, else half the machine's memory up to the ceiling; 0 (no limit of the
// client's) when neither is known.
std::int32_t PageMemoryLimitMiB();
// The same for a configured limit (0: none) on a machine of `machineMiB` (0: unknown).
std::int32_t MemoryLimitFor(std::int32_t configuredMiB, std::int64_t machineMiB);
// "Page process ended past its memory limit of <N> MiB": written before the process failure's own lines.
extern const wchar_t kOverMemoryLimitLog[];
