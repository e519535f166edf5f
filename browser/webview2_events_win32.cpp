// WebView2 events in, plain values out: each handler reads what the core needs from the event's arguments, frees
// every text the control handed out, lets the core decide, and carries the answer back. All return S_OK.
#include "browser/webview2_events_win32.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "browser/control.h"
#include "browser/failure_page.h"
#include "browser/navigation_policy.h"
#include "browser/page_bridge.h"
#include "browser/webview2_com_win32.h"
#include "window/commands.h"

namespace {

// Navigations our NavigationStarting handler cancelled, until their completion arrives.
std::set<UINT64> gCancelledNavigations;

// A text getter's result, taken after the getter has run: the text when the call succeeded and gave one; what came
// back is freed either way.
std::optional<std::wstring> TakeText(HRESULT result, LPWSTR text) {
    std::optional<std::wstring> taken = TakeCoTaskText(text);
    if (FAILED(result)) taken.reset();
    return taken;
}

HRESULT OnAcceleratorKeyPressedEvent(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    UINT virtualKey = 0;
    args->get_KeyEventKind(&kind);
    args->get_VirtualKey(&virtualKey);
    // A key the window used never reaches the page.
    if (HandleAcceleratorKey(static_cast<int>(kind), static_cast<int>(virtualKey))) args->put_Handled(TRUE);
    return S_OK;
}

HRESULT OnNewWindowRequestedEvent(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    const HRESULT uriResult = args->get_Uri(&uri);
    const std::optional<std::wstring> text = TakeText(uriResult, uri);
    // Handled before anything else: the control never opens a window of its own.
    args->put_Handled(TRUE);
    OnNewWindowRequested(text);
    return S_OK;
}

HRESULT OnNavigationStartingEvent(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    const HRESULT uriResult = args->get_Uri(&uri);
    const std::optional<std::wstring> text = TakeText(uriResult, uri);
    if (OnNavigationStarting(text)) {
        args->put_Cancel(TRUE);
        UINT64 id = 0;
        if (SUCCEEDED(args->get_NavigationId(&id))) gCancelledNavigations.insert(id);
    }
    return S_OK;
}

HRESULT OnNavigationCompletedEvent(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL isSuccess = FALSE;
    args->get_IsSuccess(&isSuccess);
    UINT64 id = 0;
    const bool weCancelledIt = SUCCEEDED(args->get_NavigationId(&id)) && gCancelledNavigations.erase(id) > 0;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (!isSuccess) args->get_WebErrorStatus(&status);
    // The control also cancels a navigation that a newer one replaces (our failure page replacing a load, say).
    const bool isCancellation = weCancelledIt || status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    OnNavigationCompleted(isSuccess != FALSE, static_cast<std::int32_t>(status), isCancellation);
    return S_OK;
}

HRESULT OnWebMessageReceivedEvent(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR json = nullptr;
    const HRESULT jsonResult = args->get_WebMessageAsJson(&json);
    const std::optional<std::wstring> jsonText = TakeText(jsonResult, json);
    LPWSTR text = nullptr;
    const HRESULT textResult = args->TryGetWebMessageAsString(&text);
    const std::optional<std::wstring> stringText = TakeText(textResult, text);
    HandleWebMessage(jsonText, stringText);
    return S_OK;
}

HRESULT OnProcessFailedEvent(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    // With the browser process gone the control is closed for good: it can show nothing until it is created anew.
    if (SUCCEEDED(args->get_ProcessFailedKind(&kind)) && kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        gShellState.isBrowserGone = true;
    }
    OnProcessFailed();
    return S_OK;
}

// Registers one handler; the control keeps its own reference, ours goes at once and the token is not kept.
template <typename Handler, const IID* HandlerId, typename Source, typename Function>
void Register(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              Function function) {
    if (!source) return;
    Handler* handler = MakeCallback<Handler, HandlerId>(function);
    if (!handler) return;
    EventRegistrationToken token{};
    (source->*add)(handler, &token);
    handler->Release();
}

}  // namespace

void ForgetCancelledNavigations() { gCancelledNavigations.clear(); }

void BrowserRegisterAcceleratorKeyHandler() {
    Register<ICoreWebView2AcceleratorKeyPressedEventHandler, &IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
        HeldController(), &ICoreWebView2Controller::add_AcceleratorKeyPressed, &OnAcceleratorKeyPressedEvent);
}

void BrowserRegisterNewWindowHandler() {
    Register<ICoreWebView2NewWindowRequestedEventHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler>(
        HeldWebView(), &ICoreWebView2::add_NewWindowRequested, &OnNewWindowRequestedEvent);
}

void BrowserRegisterNavigationStartingHandler() {
    Register<ICoreWebView2NavigationStartingEventHandler, &IID_ICoreWebView2NavigationStartingEventHandler>(
        HeldWebView(), &ICoreWebView2::add_NavigationStarting, &OnNavigationStartingEvent);
}

void BrowserRegisterNavigationCompletedHandler() {
    Register<ICoreWebView2NavigationCompletedEventHandler, &IID_ICoreWebView2NavigationCompletedEventHandler>(
        HeldWebView(), &ICoreWebView2::add_NavigationCompleted, &OnNavigationCompletedEvent);
}

void BrowserRegisterWebMessageHandler() {
    Register<ICoreWebView2WebMessageReceivedEventHandler, &IID_ICoreWebView2WebMessageReceivedEventHandler>(
        HeldWebView(), &ICoreWebView2::add_WebMessageReceived, &OnWebMessageReceivedEvent);
}

void BrowserRegisterProcessFailedHandler() {
    Register<ICoreWebView2ProcessFailedEventHandler, &IID_ICoreWebView2ProcessFailedEventHandler>(
        HeldWebView(), &ICoreWebView2::add_ProcessFailed, &OnProcessFailedEvent);
}
