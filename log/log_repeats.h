// Lines that a page can make the client write over and over (blocked navigations, windows and downloads, failed
// loads): within a window of kLogRepeatWindowMs from its first line, a message is written at most kLogRepeatBurst
// times; further repeats are only counted, and the count is written as one summary line once the window has
// passed. A page loop therefore adds at most a few kilobytes a minute, while a player's own blocks all show.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int64_t kLogRepeatWindowMs = 10000;
constexpr std::int64_t kLogRepeatBurst = 10;

// Writes `message`, or counts it when its window holds kLogRepeatBurst lines already. A message past its window
// first writes the summary of the window before, then opens a new window with itself.
// `count` repeats at once (a backend that gathers them) count as that many calls.
void WriteRepeatableLog(const std::wstring& message, std::int64_t count = 1);
// Writes the summary of every message whose repeats are still only counted (at the end of the run).
void FlushLogRepeats();
// "<message> (repeated N more times)": the summary line of a window in which N repeats were left out.
std::wstring RepeatSummary(const std::wstring& message, std::int64_t count);

// Milliseconds of a monotonic clock; tests put in their own.
using LogRepeatClock = std::int64_t (*)();
void SetLogRepeatClock(LogRepeatClock clock);
// Forgets every message seen so far and goes back to the steady clock.
void ResetLogRepeats();
