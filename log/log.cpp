#include "log/log.h"

#include <cstdint>

#include "base/shell_state.h"

const wchar_t kLogCannotMoveLog[] = L"Log is full and cannot be moved to client.log.1; later lines are not written";

namespace {

// Whether the log's ceiling could be kept by moving the full file aside (log.cpp's own).
enum class LogCeiling {
    Moving,  // a full log moves to client.log.1
    Held,    // the move failed (a folder in client.log.1's place, a file held open): lines stop at the cap
};
LogCeiling gLogCeiling = LogCeiling::Moving;

}  // namespace

std::string FormatLogLine(const LocalTime& time, const std::wstring& message) {
    std::string line = std::to_string(time.year) + "-" + std::to_string(time.month) + "-" + std::to_string(time.day) +
                       " " + std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
                       std::to_string(time.second) + " ";
    // Every logged text is ASCII; anything else would be a caller's mistake and shows as '?'.
    for (const wchar_t c : message) line.push_back(static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
    line += "\r\n";
    return line;
}

void WriteLog(const std::wstring& message) {
    if (gShellState.logPath.empty()) return;
    // A FIFO, a device or a folder in the log's place is never moved: only a regular file grows.
    const std::optional<std::uint64_t> size = RegularFileSize(gShellState.logPath);
    if (size && *size >= kLogFileCapBytes) {
        if (!MoveFileOver(gShellState.logPath, gShellState.logPath + kOlderLogSuffix)) {
            // The move is tried again at every line, so the log goes on once its way is clear; until then it says
            // why it stopped, once, one line past the cap.
            if (gLogCeiling == LogCeiling::Held) return;
            gLogCeiling = LogCeiling::Held;
            AppendToFile(gShellState.logPath, FormatLogLine(ReadLocalTime(), kLogCannotMoveLog));
            return;
        }
        gLogCeiling = LogCeiling::Moving;
    }
    AppendToFile(gShellState.logPath, FormatLogLine(ReadLocalTime(), message));
}
