// The per-user data folder: KavriGameClient under the local application-data folder, with the browser profile,
// client.log, window.ini and the crash reports inside.
#pragma once

#include <optional>
#include <string>

#include "base/product_names.h"

constexpr wchar_t kDataFolderName[] = KAVRI_WIDE(KAVRI_DATA_FOLDER_NAME);
constexpr wchar_t kProfileFolderName[] = L"WebView2";
constexpr wchar_t kLogFileName[] = L"client.log";
constexpr wchar_t kWindowPlacementFileName[] = L"window.ini";
// What a crashed session left: app/crash_reports.h.
constexpr wchar_t kCrashReportFolderName[] = L"crash reports";

// Platform: the separator a path is written with, and whether a character separates (Windows takes both slashes).
extern const wchar_t kPathSeparator;
bool IsPathSeparator(wchar_t c);
// One platform separator between the parts, unless the left part already ends with a separator.
std::wstring JoinPath(const std::wstring& left, const std::wstring& right);
// Platform: the folder of the running program (config.ini, the icon and WebView2Loader.dll lie beside it).
std::wstring GetExeDirectory();
// Platform: the local application-data folder, absent when it cannot be obtained.
std::optional<std::wstring> GetLocalAppDataFolder();
// Creates the data folder (outcome ignored) and sets profileFolder, logPath, windowPlacementPath and
// crashReportFolder; leaves them empty when absent.
void SetUpDataFolder(const std::optional<std::wstring>& localAppData);
