// The player's default browser under Windows: the shell opens the https URL with its registered handler.
#include <windows.h>
#include <shellapi.h>

#include "browser/external_browser.h"

LaunchResult OpenInDefaultBrowser(const std::wstring& url) {
    // ShellExecuteW reports success as a value above 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? LaunchResult::Launched : LaunchResult::Failed;
}
