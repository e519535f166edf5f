/*
 * Joins the data folder's fixed names into full paths and keeps them in gShellState, where the
 * rest of the program reads them.
 */
#include <filesystem>
#include <system_error>

#include "base/data_paths.h"
#include "base/shell_state.h"

std::wstring JoinPath(const std::wstring& left, const std::wstring& right) {
    // back() needs a non-empty string; an empty left part therefore still gets a separator in
    // front of the right one.
    const bool endsWithSeparator = !left.empty() && IsPathSeparator(left.back());
    return endsWithSeparator ? left + right : left + kPathSeparator + right;
}

void SetUpDataFolder(const std::optional<std::wstring>& localAppData) {
    if (!localAppData) return;
    const std::wstring dataFolder = JoinPath(*localAppData, kDataFolderName);
    // Makes create_directories report a failure here instead of throwing; the paths below are set
    // all the same.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(dataFolder), ignored);
    gShellState.profileFolder = JoinPath(dataFolder, kProfileFolderName);
    gShellState.logPath = JoinPath(dataFolder, kLogFileName);
    gShellState.windowPlacementPath = JoinPath(dataFolder, kWindowPlacementFileName);
    // Made by whoever first writes into it: a crash, or the start that names the reports.
    gShellState.crashReportFolder = JoinPath(dataFolder, kCrashReportFolderName);
}
