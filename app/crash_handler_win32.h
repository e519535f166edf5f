// The client's own crashes under Windows: an unhandled exception writes a minidump and a short text report beside it
// into the crash report folder (app/crash_reports.h decides their name and what becomes of them); the process then
// ends with the exception's code as before.
#pragma once

#include <string>

// Loads dbghelp.dll from System32 and installs the unhandled-exception filter; from wWinMain's first lines.
void InstallCrashHandler();
// Where reports go from now on (the data folder is known after the settings); empty: no report is written.
void SetCrashReportFolder(const std::wstring& folder);
