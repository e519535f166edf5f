// client.log: one time-stamped line per event, appended by open, write, close. The file has a ceiling: one of
// kLogFileCapBytes or more moves to client.log.1 (replacing the one before) before the next line is written, at
// start and in a running session alike, so the two files hold at most about twice the cap. Where the move fails,
// the log says so once and takes no more lines until a move succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::uint64_t kLogFileCapBytes = 1024 * 1024;
inline constexpr wchar_t kOlderLogSuffix[] = L".1";
extern const wchar_t kLogCannotMoveLog[];

struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "2025-3-7 9:5:3 message\r\n": no leading zeros, the message unchanged (one byte per character).
std::string FormatLogLine(const LocalTime& time, const std::wstring& message);
void WriteLog(const std::wstring& message);

// Platform: the wall clock, and an append that creates a missing file but never a folder and never fails outward.
LocalTime ReadLocalTime();
void AppendToFile(const std::wstring& path, const std::string& bytes);
// The size of the regular file at `path` (through a link); absent for anything else or nothing.
std::optional<std::uint64_t> RegularFileSize(const std::wstring& path);
// Moves the file to `to`, replacing what is there; false when it could not.
bool MoveFileOver(const std::wstring& from, const std::wstring& to);
