// The client's own crashes under Linux: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes a short
// text report into the crash report folder (app/crash_reports.h decides its name and what becomes of it), then ends
// the process with that signal as before, so the exit status stays a crash.
#pragma once

#include <string>

// Installs the handler on an alternate stack; from main's first lines, before any other thread starts.
void InstallCrashHandler();
// Where reports go from now on (the data folder is known after the settings); empty: no report is written.
void SetCrashReportFolder(const std::wstring& folder);
