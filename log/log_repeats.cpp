#include "log/log_repeats.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "log/log.h"

namespace {

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One window for every message: a page that varies what it does (navigations, windows, downloads, history steps)
// gets no more lines than one that repeats one thing.
enum class RepeatWindow {
    Closed,  // nothing written since the last window passed
    Open,    // opened by its first line at `openedAt`
};

struct LogRepeatState {
    LogRepeatClock clock = &SteadyMilliseconds;
    RepeatWindow window = RepeatWindow::Closed;
    std::int64_t openedAt = 0;
    std::int64_t written = 0;  // lines written in the open window, of all messages together
    // Per message, the repeats of the open window that were only counted; the messages are fixed texts, so this
    // stays small.
    std::map<std::wstring, std::int64_t> leftOut;
};

LogRepeatState gLogRepeats;

void WriteSummaries() {
    for (const auto& [message, count] : gLogRepeats.leftOut) WriteLog(RepeatSummary(message, count));
    gLogRepeats.leftOut.clear();
}

}  // namespace

std::wstring RepeatSummary(const std::wstring& message, std::int64_t count) {
    return message + L" (repeated " + std::to_wstring(count) + L" more times)";
}

namespace {

// How many of `count` lines the open window (opened here if none is) still takes; the rest are counted as left out.
std::int64_t AdmitRepeats(const std::wstring& message, std::int64_t count) {
    const std::int64_t now = gLogRepeats.clock();
    if (gLogRepeats.window == RepeatWindow::Open && now - gLogRepeats.openedAt >= kLogRepeatWindowMs) {
        WriteSummaries();
        gLogRepeats.window = RepeatWindow::Closed;
    }
    if (gLogRepeats.window == RepeatWindow::Closed) {
        gLogRepeats.window = RepeatWindow::Open;
        gLogRepeats.openedAt = now;
        gLogRepeats.written = 0;
    }
    const std::int64_t admitted = std::min(count, kLogRepeatBurst - gLogRepeats.written);
    gLogRepeats.written += admitted;
    if (count > admitted) gLogRepeats.leftOut[message] += count - admitted;
    return admitted;
}

}  // namespace

void WriteRepeatableLog(const std::wstring& message, std::int64_t count) {
    if (count <= 0) return;
    for (std::int64_t written = AdmitRepeats(message, count); written > 0; --written) WriteLog(message);
}

void WriteRepeatableLogWithDetail(const std::wstring& message, const std::wstring& detail) {
    if (AdmitRepeats(message, 1) == 0) return;
    WriteLog(message);
    WriteLog(detail);
}

void FlushLogRepeats() { WriteSummaries(); }

void SetLogRepeatClock(LogRepeatClock clock) { gLogRepeats.clock = clock ? clock : &SteadyMilliseconds; }

void ResetLogRepeats() { gLogRepeats = LogRepeatState{}; }
