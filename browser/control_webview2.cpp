// The browser control on Windows: Microsoft Edge WebView2, reached through WebView2Loader.dll beside the exe.
#include <windows.h>

#include "app/data_paths.h"
#include "app/shell_state.h"
#include "browser/browser_startup.h"
#include "browser/control.h"
#include "config/app_config.h"

namespace {

constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";
constexpr char kCreateEnvironmentFunction[] = "CreateCoreWebView2EnvironmentWithOptions";

// The loader is taken from the exe's own folder by full path only: a copy on the search path (the working
// folder, PATH) is never loaded in its place.
HMODULE LoadWebView2Loader() {
    const std::wstring path = JoinPath(GetExeDirectory(), kLoaderFileName);
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

std::int32_t BrowserCreateEnvironment(const std::wstring& /*profileFolder*/, const std::wstring& /*browserArguments*/) {
    HMODULE loader = LoadWebView2Loader();
    if (!loader) return HRESULT_FROM_WIN32(GetLastError());
    if (!GetProcAddress(loader, kCreateEnvironmentFunction)) {
        const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
        FreeLibrary(loader);
        return missing;
    }
    // No WebView2 host is built in yet, so nothing may be started that would pretend to show a page.
    FreeLibrary(loader);
    return E_NOTIMPL;
}

// No controller can exist before the WebView2 host does, so these have nothing to act on.
std::int32_t BrowserCreateController() { return E_NOTIMPL; }
void BrowserStoreController() {}
void BrowserSetBounds(const Rect&) {}
void BrowserNavigate(const std::wstring&) {}
void BrowserNavigateToString(const std::wstring&) {}
void BrowserClose() {}
void BrowserRegisterAcceleratorKeyHandler() {}
void BrowserDisableDefaultFeatures() {}
void BrowserAddScriptToExecuteOnDocumentCreated(const std::wstring&) {}
void BrowserRegisterNewWindowHandler() {}
void BrowserRegisterNavigationStartingHandler() {}
void BrowserRegisterNavigationCompletedHandler() {}
void BrowserRegisterWebMessageHandler() {}
void BrowserRegisterProcessFailedHandler() {}

void ShowStartupFailure(const std::wstring& text) {
    MessageBoxW(static_cast<HWND>(gShellState.mainWindow), text.c_str(), kStartupFailureCaption,
                MB_ICONERROR | MB_OK);
}
