// WebView2's own crash reports: its Crashpad handler writes a minidump per crashed runtime process under the user
// data folder, in EBWebView\Crashpad\reports (Microsoft's "Crash dumps" notes for WebView2 name the folder).
#include "app/crash_reports.h"
#include "base/data_paths.h"

std::optional<std::wstring> EngineCrashReportFolder(const std::wstring& profileFolder) {
    if (profileFolder.empty()) return std::nullopt;
    return JoinPath(JoinPath(JoinPath(profileFolder, L"EBWebView"), L"Crashpad"), L"reports");
}
