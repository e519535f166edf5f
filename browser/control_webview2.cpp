// The browser control on Windows: Microsoft Edge WebView2, reached through WebView2Loader.dll beside the exe. The
// start-up runs in three stages, each started by the completion of the one before: InitWebView asks the loader for
// an environment, OnEnvironmentCreated asks it for a controller in the main window, OnControllerCreated keeps the
// controller and its web view and sets them up. The core hears of the outcome once.
//
// Implements every down-call of platform/browser_calls.h; browser/events_webview2.cpp turns the control's events into
// the up-calls of platform/events.h. Leaves out: BrowserNotifyWindowMoved does the control's own notice only, and
// BrowserRefusePageMessagesFor nothing (the host's WebMessageReceived handler is the earliest place a message can be
// refused); BrowserEndProcesses ends nothing (the runtime's processes are not the host's to end); BrowserEndPageProcess
// ends nothing either (the control names no call that ends the page's renderer: its documentation offers Reload or a
// navigation away, and the failure page that follows is that navigation); no early start of the engine before the
// window (WebView2 needs the window for its controller).
#include "browser/control_webview2.h"

#include "base/data_paths.h"
#include "browser/com_objects_webview2.h"
#include "platform/events.h"
#include "window/window_win32.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";
// Switches for the runtime's browser process: no Edge sidebar over the game.
constexpr wchar_t kBrowserArguments[] = L"--disable-features=msEdgeSidebarV2";
// Each start-up step as the log names it when it fails ("<step> failed: <code>").
constexpr wchar_t kEnvironmentRequestStep[] = L"CreateCoreWebView2EnvironmentWithOptions";
constexpr wchar_t kEnvironmentStep[] = L"WebView2 environment initialization";
constexpr wchar_t kControllerRequestStep[] = L"CreateCoreWebView2Controller";
constexpr wchar_t kControllerStep[] = L"WebView2 controller initialization";
constexpr wchar_t kPageScriptStep[] = L"AddScriptToExecuteOnDocumentCreated";
constexpr char kCreateEnvironmentFunction[] = "CreateCoreWebView2EnvironmentWithOptions";

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The loader is taken from the exe's own folder by full path only: a copy on the search path (the working
// folder, PATH) is never loaded in its place. Its own dependencies come from its folder and System32 alone;
// LOAD_WITH_ALTERED_SEARCH_PATH would still look for them in the working folder and on PATH.
HMODULE LoadWebView2Loader() {
    const std::wstring path = JoinPath(GetExeDirectory(), kLoaderFileName);
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Context menus, developer tools, status bar, zoom and, where the runtime has the switch, its own accelerator keys:
// off.
void DisableDefaultFeatures(ICoreWebView2* webView) {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(webView->get_Settings(settings.GetAddressOf())) || !settings) return;
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    // Read when a document loads: off before the first navigation, so every document's dialogs come to
    // ScriptDialogOpening (a page's "leave site?" would otherwise hold the close for the whole bound).
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    // Older runtimes have no switch for their own accelerator keys; they keep them.
    ComPtr<ICoreWebView2Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                           reinterpret_cast<void**>(settings3.GetAddressOf()))) &&
        settings3) {
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    // No page zoom: Ctrl with the wheel, +, - or 0, and (where the runtime has the switch) pinch.
    settings->put_IsZoomControlEnabled(FALSE);
    ComPtr<ICoreWebView2Settings5> settings5;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5,
                                           reinterpret_cast<void**>(settings5.GetAddressOf()))) &&
        settings5) {
        settings5->put_IsPinchZoomEnabled(FALSE);
    }
}

// The control paints white until the page paints; the letterbox colour instead, from the first frame. Runtimes
// before ICoreWebView2Controller2 keep their white.
void SetDefaultBackground(ICoreWebView2Controller* controller, const BrowserColor& color) {
    ComPtr<ICoreWebView2Controller2> controller2;
    if (FAILED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                          reinterpret_cast<void**>(controller2.GetAddressOf()))) ||
        !controller2) {
        return;
    }
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, color.red, color.green, color.blue});
}

// Quirk (WebView2): while the session ends, every start is refused with ERROR_DLL_INIT_FAILED_LOGOFF ("the window
// station is shutting down", WebView2 feedback #3574), also before this window has been asked whether it may end.
constexpr HRESULT kSessionEndingRefusal = HRESULT_FROM_WIN32(624);  // ERROR_DLL_INIT_FAILED_LOGOFF, 0x80070270

void ReportStartFailure(BrowserStartFailure failure, const wchar_t* step, HRESULT code) {
    OnBrowserStartFailed(code == kSessionEndingRefusal ? BrowserStartFailure::SessionEnding : failure, step, code);
}

// The page script is ready for the documents created from now on; the first navigation starts only now, or the
// game's first document could miss it. A completion for a control that has gone since says nothing.
HRESULT OnPageScriptAdded(HRESULT errorCode, LPCWSTR) {
    if (!MayBrowserStartContinue() || !gWebView2.webView) return S_OK;
    if (FAILED(errorCode)) {
        ReportStartFailure(BrowserStartFailure::ControlFailed, kPageScriptStep, errorCode);
        return S_OK;
    }
    OnBrowserStarted();
    return S_OK;
}

HRESULT OnControllerCreated(HRESULT errorCode, ICoreWebView2Controller* createdController) {
    // The window closed while the controller was on its way: it is closed at once, never placed in a window that
    // is gone.
    if (!MayBrowserStartContinue()) {
        if (createdController) createdController->Close();
        return S_OK;
    }
    if (FAILED(errorCode) || !createdController) {
        ReportStartFailure(BrowserStartFailure::ControlFailed, kControllerStep, errorCode);
        return errorCode;
    }
    // The new controller is taken before the old one goes; the old web view goes before the new one is fetched.
    gWebView2.controller = createdController;
    gWebView2.webView.Reset();
    gWebView2.controller->get_CoreWebView2(gWebView2.webView.ReleaseAndGetAddressOf());
    SetDefaultBackground(createdController, gWebView2.options.backgroundColor);
    OnBrowserCreated();
    RegisterAcceleratorKeyHandler();
    ICoreWebView2* webView = gWebView2.webView.Get();
    if (!webView) {
        OnBrowserStarted();
        return S_OK;
    }
    DisableDefaultFeatures(webView);
    RegisterWebViewHandlers();
    gWebView2.waitingStep = {BrowserStartFailure::ControlFailed, kPageScriptStep};
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler;
    handler.Attach(MakeCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                &IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        &OnPageScriptAdded));
    HRESULT added = E_OUTOFMEMORY;
    // The runtime runs it in every document, frames included: one script holds both.
    const std::wstring script = gWebView2.options.documentScript + L"\n" + gWebView2.options.pageScript;
    if (handler) added = webView->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler.Get());
    if (FAILED(added)) ReportStartFailure(BrowserStartFailure::ControlFailed, kPageScriptStep, added);
    return S_OK;
}

// A refused controller request is a stage failure of its own, and its result goes back to the control; the
// controller stage never comes.
HRESULT OnEnvironmentCreated(HRESULT errorCode, ICoreWebView2Environment* environment) {
    // The window closed meanwhile: no controller is asked for (the environment goes with the loader's reference).
    if (!MayBrowserStartContinue()) return S_OK;
    if (FAILED(errorCode) || !environment) {
        ReportStartFailure(BrowserStartFailure::EngineFailed, kEnvironmentStep, errorCode);
        return errorCode;
    }
    // Kept for the close: the runtime says on the environment when its processes have ended.
    gWebView2.environment = environment;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
    handler.Attach(MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(&OnControllerCreated));
    HRESULT requested = E_OUTOFMEMORY;
    gWebView2.waitingStep = {BrowserStartFailure::ControlFailed, kControllerStep};
    if (handler) requested = environment->CreateCoreWebView2Controller(MainWindowHandle(), handler.Get());
    if (FAILED(requested)) ReportStartFailure(BrowserStartFailure::ControlFailed, kControllerRequestStep, requested);
    return requested;
}

// The loader's own refusal (no runtime, no loader) is the one failure reported before any completion.
HRESULT RequestEnvironment() {
    if (!gWebView2.loader) gWebView2.loader = LoadWebView2Loader();
    if (!gWebView2.loader) return HRESULT_FROM_WIN32(GetLastError());
    FARPROC found = GetProcAddress(gWebView2.loader, kCreateEnvironmentFunction);
    if (!found) {
        const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
        FreeLibrary(gWebView2.loader);
        gWebView2.loader = nullptr;
        return missing;
    }
    const auto create = reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void*>(found));

    ComPtr<EnvironmentOptions> options;
    options.Attach(new (std::nothrow) EnvironmentOptions());
    if (!options) return E_OUTOFMEMORY;
    options->put_AdditionalBrowserArguments(kBrowserArguments);
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler;
    handler.Attach(MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(&OnEnvironmentCreated));
    if (!handler) return E_OUTOFMEMORY;
    // No browser folder: the installed runtime. The profile folder goes as it is, also when empty.
    return create(nullptr, gWebView2.options.profileFolder.c_str(), options.Get(), handler.Get());
}

void InitWebView() {
    gWebView2.waitingStep = {BrowserStartFailure::EngineFailed, kEnvironmentStep};
    const HRESULT result = RequestEnvironment();
    if (FAILED(result)) ReportStartFailure(BrowserStartFailure::EngineRefused, kEnvironmentRequestStep, result);
}

}  // namespace

BrowserStartStep BrowserStartWaitingStep() { return gWebView2.waitingStep; }

void BrowserStart(const BrowserStartOptions& options) {
    gWebView2.options = options;
    InitWebView();
}

void BrowserSetBounds(const Rect& bounds) {
    // Client coordinates in physical pixels: the process is per-monitor aware and the bounds mode is the default.
    if (gWebView2.controller) gWebView2.controller->put_Bounds(RECT{bounds.left, bounds.top, bounds.right, bounds.bottom});
}

// The control is a child of the main window and hears nothing of the window's minimise and restore itself.
void BrowserSetVisible(BrowserVisibility visibility) {
    if (gWebView2.controller) gWebView2.controller->put_IsVisible(visibility == BrowserVisibility::Visible);
}

void BrowserFocus() {
    if (gWebView2.controller) gWebView2.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void BrowserNotifyWindowMoved() {
    if (gWebView2.controller) gWebView2.controller->NotifyParentWindowPositionChanged();
}

namespace {

// The runtime's HTTP cache keeps a permanent redirect and follows it for Navigate without asking the server again.
// A request whose headers say no-cache is sent to the server (its headers override the runtime's own, as documented
// for NavigateWithWebResourceRequest), and the answer replaces the cached one. Only this request says so: the page's
// own resources keep their cache. False where the runtime has no such navigation (before ICoreWebView2_2).
bool NavigateFromNetwork(const std::wstring& url) {
    ComPtr<ICoreWebView2_2> webView2;
    ComPtr<ICoreWebView2Environment2> environment2;
    if (!gWebView2.environment ||
        FAILED(gWebView2.webView->QueryInterface(IID_ICoreWebView2_2, reinterpret_cast<void**>(webView2.GetAddressOf()))) ||
        !webView2 ||
        FAILED(gWebView2.environment->QueryInterface(IID_ICoreWebView2Environment2,
                                                     reinterpret_cast<void**>(environment2.GetAddressOf()))) ||
        !environment2) {
        return false;
    }
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(environment2->CreateWebResourceRequest(url.c_str(), L"GET", nullptr,
                                                      L"Cache-Control: no-cache\r\nPragma: no-cache",
                                                      request.GetAddressOf())) ||
        !request) {
        return false;
    }
    return SUCCEEDED(webView2->NavigateWithWebResourceRequest(request.Get()));
}

}  // namespace

void BrowserNavigate(const std::wstring& url, DocumentSource source) {
    if (!gWebView2.webView) return;
    if (source == DocumentSource::Network && NavigateFromNetwork(url)) return;
    gWebView2.webView->Navigate(url.c_str());
}

void BrowserStopLoading() {
    if (gWebView2.webView) gWebView2.webView->Stop();
}

void BrowserShowMarkup(const std::wstring& markup) {
    if (!gWebView2.webView) return;
    gWebView2.webView->NavigateToString(markup.c_str());
}

void BrowserLeavePageFullscreen() {
    // The control has no call for it; the page's own exitFullscreen raises ContainsFullScreenElementChanged.
    if (gWebView2.webView) {
        gWebView2.webView->ExecuteScript(
            L"(function(){var d=document;if(d.fullscreenElement)d.exitFullscreen();})();", nullptr);
    }
}

// The runtime queues the page's messages for this thread before the host hears of them: WebMessageReceived is the
// earliest a message can be refused, and the core refuses each there.
void BrowserRefusePageMessagesFor(int) {}

namespace {

// Whatever the answer (a settled promise, or an error because the document went meanwhile), there is nothing more
// to wait for.
HRESULT OnPageStorageAnswered(HRESULT, LPCWSTR) {
    if (gWebView2.webView) OnPageStorageSettled();
    return S_OK;
}

}  // namespace

// ExecuteScript hands back a promise as "{}" at once; the DevTools protocol's Runtime.evaluate awaits it. The
// expression runs in the page's world, where the page script added with AddScriptToExecuteOnDocumentCreated is.
bool BrowserAwaitPageStorage() {
    ICoreWebView2* webView = gWebView2.webView.Get();
    if (!webView) return false;
    // The function body holds no quotation mark or backslash, so it stands in a JSON string as it is.
    const std::wstring parameters = std::wstring(L"{\"expression\":\"(function(){") + kPageStorageSettledFunctionBody +
                                    L"})()\",\"awaitPromise\":true,\"returnByValue\":true}";
    ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> handler;
    handler.Attach(MakeCallback<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler,
                                &IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(&OnPageStorageAnswered));
    if (!handler) return false;
    return SUCCEEDED(webView->CallDevToolsProtocolMethod(L"Runtime.evaluate", parameters.c_str(), handler.Get()));
}

// The blank page, whose navigation runs the page's beforeunload, pagehide and unload; its completion means the page
// has gone. Controller::Close alone runs none of them. A page asking to confirm leaving reaches ScriptDialogOpening
// (the runtime's own dialogs are off for every document), where the core confirms it.
bool BrowserUnloadPage() {
    ICoreWebView2* webView = gWebView2.webView.Get();
    if (!gWebView2.controller || !webView) return false;
    return SUCCEEDED(webView->Navigate(kBlankPageUrl));
}

void BrowserClose() {
    if (gWebView2.controller) gWebView2.controller->Close();
    gWebView2.webView.Reset();
    gWebView2.controller.Reset();
    gWebView2.environment.Reset();
}

// Controller::Close leaves the runtime's browser processes running a while: they write what the page stored to the
// user data folder and release it, and only then does the environment raise BrowserProcessExited. The handler is
// registered before the Close, so the event cannot come first. Runtimes before ICoreWebView2Environment5 have no
// such event: nothing to wait for.
bool BrowserShutDown() {
    ComPtr<ICoreWebView2Environment5> environment5;
    if (gWebView2.controller && gWebView2.environment &&
        FAILED(gWebView2.environment->QueryInterface(IID_ICoreWebView2Environment5,
                                                     reinterpret_cast<void**>(environment5.GetAddressOf())))) {
        environment5.Reset();
    }
    const bool waits = environment5 && RegisterBrowserProcessExitedHandler(environment5.Get());
    BrowserClose();
    if (waits) gWebView2.endingEnvironment = environment5;
    return waits;
}

// The runtime offers no call that ends its browser processes from the host; get_BrowserProcessId names the process
// for tracking its exit, and TerminateProcess on it would cut off the very writes the close waits for. What still
// runs is the runtime's, not ours: the host lets go of the environment and exits.
void BrowserEndProcesses() { gWebView2.endingEnvironment.Reset(); }

// The navigation to the failure page that the core shows next leaves the hanging renderer (see the file's head).
void BrowserEndPageProcess() {}
