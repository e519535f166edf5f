// WebKitGTK leaves no crash report of its processes: a crash of one is the process failure the log already names.
#include "app/crash_reports.h"

std::optional<std::wstring> EngineCrashReportFolder(const std::wstring&) { return std::nullopt; }
