/*
 * Start-up in two steps that meet in gShellState: the first fills in the shape, the data paths and
 * the rendering choice, and the second logs from them, so it has to run second.
 */
#include "app/shell_startup.h"

#include "app/crash_reports.h"
#include "base/data_paths.h"
#include "base/shell_state.h"
#include "browser/rendering.h"
#include "config/app_config.h"
#include "log/log.h"
#include "window/desktop_scale.h"

void PrepareShell() {
    LoadShellSettings();
    AnnounceShellStart();
}

void LoadShellSettings() {
    LoadConfig();
    // A square game counts as portrait.
    gShellState.isLandscape = gAppConfig.gameWidth > gAppConfig.gameHeight;
    gShellState.aspectRatio = static_cast<double>(gAppConfig.gameWidth) / static_cast<double>(gAppConfig.gameHeight);
    SetUpDataFolder(GetLocalAppDataFolder());
    gShellState.rendering = DecideRendering(FindGpu());
}

void AnnounceShellStart() {
    WriteLog(L"Application starting");
    if (const wchar_t* line = RenderingLogLine(gShellState.rendering)) WriteLog(line);
    WriteIgnoredDesktopScale();
    LogCrashReports();
}
