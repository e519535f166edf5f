// Lines that a page can make the client write over and over (blocked navigations, windows, downloads and history
// steps, failed loads): one budget for all of them together. Within a window of kLogRepeatWindowMs from the first
// line, at most kLogRepeatBurst of them are written, whatever their messages; further lines are only counted, per
// message, and each message's count is written as one summary line once the window has passed. A page loop
// therefore adds at most a few kilobytes a minute however it varies what it does, while a player's own blocks all
// show.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int64_t kLogRepeatWindowMs = 10000;
constexpr std::int64_t kLogRepeatBurst = 10;

// Writes `message`, or counts it when the window holds kLogRepeatBurst lines already. A line after the window has
// passed first writes the window's summaries, then opens a new window with itself.
// `count` repeats at once (a backend that gathers them) count as that many calls.
void WriteRepeatableLog(const std::wstring& message, std::int64_t count = 1);
// `message` followed by `detail` on a line of its own, as one line of the budget: both are written, or `message` is
// counted (its summary then stands for both).
void WriteRepeatableLogWithDetail(const std::wstring& message, const std::wstring& detail);
// Writes the summary of every message whose repeats are still only counted (at the end of the run).
void FlushLogRepeats();
// "<message> (repeated N more times)": the summary line of a window in which N repeats were left out.
std::wstring RepeatSummary(const std::wstring& message, std::int64_t count);

// Milliseconds of a monotonic clock; tests put in their own.
using LogRepeatClock = std::int64_t (*)();
void SetLogRepeatClock(LogRepeatClock clock);
// Forgets every message seen so far and goes back to the steady clock.
void ResetLogRepeats();
