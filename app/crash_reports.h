// Crash reports: what a crashed session leaves in the data folder's "crash reports" folder, and what the next start
// says of it. The backends (app/crash_handler_linux.cpp: a fatal signal; app/crash_handler_win32.cpp: an unhandled
// exception) only write one report at the crash, into the folder and under the name decided here; which reports are
// kept, and the start-up lines that name them, are decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The release's version, given by the build (cmake/packaging.cmake) as the brand's names are.
#ifndef KAVRI_PRODUCT_VERSION
#error "KAVRI_PRODUCT_VERSION is given by the build"
#endif

// Reports kept at any time: each start leaves the newest kCrashReportsKept - 1, so a crash of its own makes at most
// kCrashReportsKept.
inline constexpr int kCrashReportsKept = 5;
// The reports the log has named, one file name a line (an engine's report as "engine <name>"), so each is named once.
inline constexpr wchar_t kCrashReportsLoggedFileName[] = L"logged.txt";
// A report's files: <stem>.txt, the text report; <stem>.dmp, a minidump beside it (Windows).
inline constexpr char kCrashReportPrefix[] = "crash-";
inline constexpr char kCrashReportTextSuffix[] = ".txt";
inline constexpr char kCrashReportDumpSuffix[] = ".dmp";
// "crash-20270104-190743-123": the crash's UTC time to the millisecond, so the names sort by time.
inline constexpr std::size_t kCrashReportStemLength = 25;
// The version a report names.
inline constexpr char kCrashReportVersion[] = KAVRI_PRODUCT_VERSION;

extern const wchar_t kPreviousSessionCrashedLog[];
extern const wchar_t kEngineCrashReportLog[];

// A moment in UTC, as a report's name gives it.
struct CrashTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Both below are plain arithmetic on the caller's memory, safe inside a signal handler.
CrashTime CrashTimeFromUnixMilliseconds(std::int64_t milliseconds);
// Writes the stem and a terminating NUL into `out`.
void FormatCrashReportStem(const CrashTime& time, char (&out)[kCrashReportStemLength + 1]);

// At start (after the first lines): names in the log each report the log has not named yet, oldest first, with
// "The previous session ended unexpectedly; crash report: <file>", and each new report the engine left with
// "The browser engine left a crash report: <file>"; then removes the oldest of its own beyond the bound.
void LogCrashReports();

// Platform (engine; browser/engine_crash_reports_webview2.cpp, browser/engine_crash_reports_webkitgtk.cpp): the
// folder where the engine leaves crash reports of its own processes for the player's profile; absent where it
// leaves none the client can see.
std::optional<std::wstring> EngineCrashReportFolder(const std::wstring& profileFolder);
