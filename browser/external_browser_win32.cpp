// The player's default browser under Windows: the shell opens the https URL with its registered handler.
#include <windows.h>
#include <shellapi.h>

#include "platform/events.h"
#include "platform/system_calls.h"
#include "window/window_win32.h"

// The core asks from inside NavigationStarting or NewWindowRequested; ShellExecuteW may block and pump messages
// (the shell's own COM), which the WebView2 handler must not, so it runs from the message loop instead.
void OpenInDefaultBrowser(const std::wstring& url) {
    PostToMessageLoop([url] {
        // ShellExecuteW reports success as a value above 32.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        OnDefaultBrowserLaunched(result > 32 ? LaunchResult::Launched : LaunchResult::Failed);
    });
}
