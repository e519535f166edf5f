// The browser control on Windows: Microsoft Edge WebView2, reached through WebView2Loader.dll beside the exe.
// These are the core's down-calls over the controller and web view held in gShellState; the event handlers that
// call back up into the core are in webview2_events_win32.cpp.
#include <windows.h>

#include <WebView2.h>

#include "app/data_paths.h"
#include "app/shell_state.h"
#include "browser/browser_startup.h"
#include "browser/control.h"
#include "browser/webview2_com_win32.h"
#include "browser/webview2_events_win32.h"
#include "config/app_config.h"

namespace {

constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";
constexpr char kCreateEnvironmentFunction[] = "CreateCoreWebView2EnvironmentWithOptions";

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Stays loaded for the life of the process once found: the environment and its objects live in it.
HMODULE gLoader = nullptr;
// What a completion handler was given, for the length of its call: the core's stage then reaches it here.
ICoreWebView2Environment* gCompletedEnvironment = nullptr;
ICoreWebView2Controller* gCompletedController = nullptr;

// The loader is taken from the exe's own folder by full path only: a copy on the search path (the working
// folder, PATH) is never loaded in its place.
HMODULE LoadWebView2Loader() {
    const std::wstring path = JoinPath(GetExeDirectory(), kLoaderFileName);
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HRESULT OnEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) {
    gCompletedEnvironment = environment;
    const HRESULT result = OnEnvironmentCreated(errorCode, environment != nullptr);
    gCompletedEnvironment = nullptr;
    return result;
}

HRESULT OnControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) {
    gCompletedController = controller;
    const HRESULT result = OnControllerCreated(errorCode, controller != nullptr);
    gCompletedController = nullptr;
    return result;
}

}  // namespace

std::int32_t BrowserCreateEnvironment(const std::wstring& profileFolder, const std::wstring& browserArguments) {
    if (!gLoader) gLoader = LoadWebView2Loader();
    if (!gLoader) return HRESULT_FROM_WIN32(GetLastError());
    FARPROC found = GetProcAddress(gLoader, kCreateEnvironmentFunction);
    if (!found) {
        const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
        FreeLibrary(gLoader);
        gLoader = nullptr;
        return missing;
    }
    const auto create = reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void*>(found));

    auto* options = new (std::nothrow) EnvironmentOptions();
    if (!options) return E_OUTOFMEMORY;
    options->put_AdditionalBrowserArguments(browserArguments.c_str());
    auto* handler = MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(&OnEnvironmentCompleted);
    if (!handler) {
        options->Release();
        return E_OUTOFMEMORY;
    }
    // No browser folder: the installed runtime. The profile folder goes as it is, also when empty.
    const HRESULT result = create(nullptr, profileFolder.c_str(), options, handler);
    handler->Release();
    options->Release();
    return result;
}

std::int32_t BrowserCreateController() {
    if (!gCompletedEnvironment) return E_UNEXPECTED;
    auto* handler = MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                 &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(&OnControllerCompleted);
    if (!handler) return E_OUTOFMEMORY;
    const HRESULT result =
        gCompletedEnvironment->CreateCoreWebView2Controller(static_cast<HWND>(gShellState.mainWindow), handler);
    handler->Release();
    return result;
}

void BrowserStoreController() {
    ICoreWebView2Controller* held = HeldController();
    // The new one is taken before the old one goes; the same one again changes nothing.
    if (gCompletedController && gCompletedController != held) {
        gCompletedController->AddRef();
        if (held) held->Release();
        gShellState.controller = gCompletedController;
    }
    if (ICoreWebView2* webView = HeldWebView()) {
        webView->Release();
        gShellState.webView = nullptr;
    }
    ICoreWebView2* webView = nullptr;
    if (ICoreWebView2Controller* controller = HeldController()) controller->get_CoreWebView2(&webView);
    gShellState.webView = webView;
    ForgetCancelledNavigations();
}

void BrowserSetBounds(const Rect& bounds) {
    // Client coordinates in physical pixels: the process is per-monitor aware and the bounds mode is the default.
    if (ICoreWebView2Controller* controller = HeldController()) {
        controller->put_Bounds(RECT{bounds.left, bounds.top, bounds.right, bounds.bottom});
    }
}

void BrowserNavigate(const std::wstring& url) {
    if (ICoreWebView2* webView = HeldWebView()) webView->Navigate(url.c_str());
}

void BrowserNavigateToString(const std::wstring& markup) {
    if (ICoreWebView2* webView = HeldWebView()) webView->NavigateToString(markup.c_str());
}

void BrowserClose() {
    if (ICoreWebView2Controller* controller = HeldController()) controller->Close();
}

void BrowserDisableDefaultFeatures() {
    ICoreWebView2* webView = HeldWebView();
    ICoreWebView2Settings* settings = nullptr;
    if (!webView || FAILED(webView->get_Settings(&settings)) || !settings) return;
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    // Older runtimes have no switch for their own accelerator keys; they keep them.
    ICoreWebView2Settings3* settings3 = nullptr;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(&settings3))) &&
        settings3) {
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        settings3->Release();
    }
    settings->Release();
}

void BrowserAddScriptToExecuteOnDocumentCreated(const std::wstring& script) {
    // No completion handler: the script's id is never needed, since the script is never removed.
    if (ICoreWebView2* webView = HeldWebView()) webView->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
}

void ShowStartupFailure(const std::wstring& text) {
    MessageBoxW(static_cast<HWND>(gShellState.mainWindow), text.c_str(), kStartupFailureCaption,
                MB_ICONERROR | MB_OK);
}
