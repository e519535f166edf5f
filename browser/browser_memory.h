// How much memory the engine's page process may take before it is ended as a process failure (the failure page,
// then the player's retry): a level a real game never reaches. browser/browser_lifecycle.cpp asks it at each start.
#pragma once

#include <cstdint>

#include "platform/system_calls.h"

// The limit when config.ini names none: half of the machine's memory.
constexpr std::int32_t kMemoryLimitShareOfMachine = 2;
// Below this the engine could not hold even a small game: a smaller configured limit is raised to it.
constexpr std::int32_t kMinMemoryLimitMiB = 256;

// `[Browser] MemoryLimitMB` when given, else half the machine's memory; 0 (no limit of the client's) when neither
// is known.
std::int32_t PageMemoryLimitMiB();
