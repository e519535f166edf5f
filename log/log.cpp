#include "log/log.h"

#include <cstdint>

#include "base/shell_state.h"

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
    if (size && *size >= kLogFileCapBytes) MoveFileOver(gShellState.logPath, gShellState.logPath + kOlderLogSuffix);
    AppendToFile(gShellState.logPath, FormatLogLine(ReadLocalTime(), message));
}
