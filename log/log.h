// client.log: one time-stamped line per event, appended by open, write, close.
#pragma once

#include <string>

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
