#include "log/log_repeats.h"

#include <chrono>
#include <map>

#include "log/log.h"

namespace {

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RepeatWindow {
    std::int64_t openedAt = 0;  // when the window's first line was written
    std::int64_t written = 0;   // lines written in this window
    std::int64_t leftOut = 0;   // repeats in this window that were only counted
};

struct LogRepeatState {
    LogRepeatClock clock = &SteadyMilliseconds;
    // One entry per distinct message; the messages are fixed texts, so this stays small.
    std::map<std::wstring, RepeatWindow> windows;
};

LogRepeatState gLogRepeats;

void WriteSummary(const std::wstring& message, RepeatWindow& window) {
    if (window.leftOut == 0) return;
    WriteLog(RepeatSummary(message, window.leftOut));
    window.leftOut = 0;
}

}  // namespace

std::wstring RepeatSummary(const std::wstring& message, std::int64_t count) {
    return message + L" (repeated " + std::to_wstring(count) + L" more times)";
}

void WriteRepeatableLog(const std::wstring& message, std::int64_t count) {
    if (count <= 0) return;
    const std::int64_t now = gLogRepeats.clock();
    // Other messages whose window has passed get their summary now, not only at their own next repeat.
    for (auto& [other, window] : gLogRepeats.windows) {
        if (other != message && now - window.openedAt >= kLogRepeatWindowMs) WriteSummary(other, window);
    }
    const auto [found, isNew] = gLogRepeats.windows.try_emplace(message, RepeatWindow{now, 0, 0});
    RepeatWindow& window = found->second;
    if (!isNew && now - window.openedAt >= kLogRepeatWindowMs) {
        WriteSummary(message, window);
        window = RepeatWindow{now, 0, 0};
    }
    for (; count > 0 && window.written < kLogRepeatBurst; --count) {
        ++window.written;
        WriteLog(message);
    }
    window.leftOut += count;
}

void FlushLogRepeats() {
    for (auto& [message, window] : gLogRepeats.windows) WriteSummary(message, window);
}

void SetLogRepeatClock(LogRepeatClock clock) { gLogRepeats.clock = clock ? clock : &SteadyMilliseconds; }

void ResetLogRepeats() { gLogRepeats = LogRepeatState{}; }
