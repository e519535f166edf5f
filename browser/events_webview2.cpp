// WebView2 events in, plain values out: each handler reads what the core needs from the event's arguments, frees
// every text the control handed out, lets the core decide, and carries the answer back. All return S_OK.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

#include "base/shell_state.h"
#include "browser/com_objects_webview2.h"
#include "browser/control_webview2.h"
#include "browser/keys_webview2.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "window/script_dialog_box_win32.h"
#include "window/window_win32.h"

namespace {

// A text getter's result, taken after the getter has run: the text when the call succeeded and gave one; what came
// back is freed either way.
std::optional<std::wstring> TakeText(HRESULT result, LPWSTR text) {
    std::optional<std::wstring> taken = TakeCoTaskText(text);
    if (FAILED(result)) taken.reset();
    return taken;
}

// The core numbers the kinds as the runtime does; a kind newer than this list keeps the runtime's own number.
BrowserProcessFailure FailureFor(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return BrowserProcessFailure::BrowserProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            return BrowserProcessFailure::PageProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return BrowserProcessFailure::PageUnresponsive;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
            return BrowserProcessFailure::FrameProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED:
            return BrowserProcessFailure::UtilityProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED:
            return BrowserProcessFailure::SandboxHelperProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED:
            return BrowserProcessFailure::GpuProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED:
            return BrowserProcessFailure::PluginProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED:
            return BrowserProcessFailure::PluginBrokerProcessExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED:
            return BrowserProcessFailure::Unknown;
    }
    return static_cast<BrowserProcessFailure>(kind);
}

// The runtime numbers every navigation; one whose number cannot be read is reported without one.
NavigationId IdOf(HRESULT result, UINT64 id) { return SUCCEEDED(result) ? id : kNoNavigationId; }

HRESULT OnAcceleratorKeyPressedEvent(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    UINT virtualKey = 0;
    args->get_KeyEventKind(&kind);
    args->get_VirtualKey(&virtualKey);
    // A key the window used never reaches the page.
    if (HandleAcceleratorKey(KeyForAcceleratorKey(kind, virtualKey), TransitionForKeyEventKind(kind))) {
        args->put_Handled(TRUE);
    }
    return S_OK;
}

// Whether the player's click or key set the navigation off, as the runtime tells it.
template <typename Args>
NavigationGesture GestureOf(Args* args) {
    BOOL userInitiated = FALSE;
    if (FAILED(args->get_IsUserInitiated(&userInitiated))) return NavigationGesture::Unknown;
    return userInitiated ? NavigationGesture::User : NavigationGesture::None;
}

HRESULT OnNewWindowRequestedEvent(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    const HRESULT uriResult = args->get_Uri(&uri);
    const std::optional<std::wstring> text = TakeText(uriResult, uri);
    // Handled before anything else: the control never opens a window of its own.
    args->put_Handled(TRUE);
    OnNewWindowRequested(text, GestureOf(args));
    return S_OK;
}

// Runtimes before NavigationStartingEventArgs3 do not say how a navigation came about: a new document, then.
NavigationKind KindOf(ICoreWebView2NavigationStartingEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2NavigationStartingEventArgs3> args3;
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    if (FAILED(args->QueryInterface(IID_ICoreWebView2NavigationStartingEventArgs3,
                                    reinterpret_cast<void**>(args3.GetAddressOf()))) ||
        !args3 || FAILED(args3->get_NavigationKind(&kind))) {
        return NavigationKind::New;
    }
    switch (kind) {
        case COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD:
            return NavigationKind::BackOrForward;
        case COREWEBVIEW2_NAVIGATION_KIND_RELOAD:
            return NavigationKind::Reload;
        default:
            return NavigationKind::New;
    }
}

// The top-level document's HTTP status, where the runtime reports it (NavigationCompletedEventArgs2); else 0.
std::int32_t HttpStatusOf(ICoreWebView2NavigationCompletedEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
    int status = 0;
    if (FAILED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                    reinterpret_cast<void**>(args2.GetAddressOf()))) ||
        !args2 || FAILED(args2->get_HttpStatusCode(&status))) {
        return 0;
    }
    return static_cast<std::int32_t>(status);
}

// The completed navigation's answer as the runtime told it. Quirk (WebView2): NavigationCompleted does not say
// whether an error answer carried a document: Microsoft documents IsSuccess FALSE for "HTTP server responds with 4xx"
// (ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess) and says nothing of the body. Chromium shows a server's
// body as the page and puts its own error page in place of an empty answer, which ContentLoading's IsErrorPage
// reports ("TRUE if the loaded content is an error page"). Not measured on a real runtime: the Wine tests' loader
// double behaves so (tests/wine/webview2_double).
HttpAnswer AnswerOf(UINT64 id, ICoreWebView2NavigationCompletedEventArgs* args) {
    const WebView2State::TopDocumentAnswer& answer = gWebView2.answer;
    const bool isThisNavigation = answer.navigationId == id;
    return HttpAnswer(HttpStatusOf(args),
                      isThisNavigation && answer.isRuntimeErrorPage ? AnswerDocument::Absent : AnswerDocument::Present,
                      isThisNavigation ? answer.retryAfter : std::nullopt);
}

HRESULT OnNavigationStartingEvent(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    const HRESULT uriResult = args->get_Uri(&uri);
    const std::optional<std::wstring> text = TakeText(uriResult, uri);
    UINT64 id = 0;
    const HRESULT idResult = args->get_NavigationId(&id);
    // A script's navigation to a listed host must not open the player's browser: only a gesture of the player's may.
    // Quirk (WebView2): the runtime counts the host's own Navigate calls as the player's.
    if (OnNavigationStarting(IdOf(idResult, id), text, KindOf(args), GestureOf(args))) {
        args->put_Cancel(TRUE);
        return S_OK;
    }
    // The runtime raises this again for each redirect of the same navigation, at its new address.
    BOOL isRedirected = FALSE;
    if (FAILED(args->get_IsRedirected(&isRedirected)) || !isRedirected || gWebView2.answer.navigationId != id) {
        gWebView2.answer = {};
    }
    gWebView2.answer.navigationId = id;
    gWebView2.answer.uri = text.value_or(std::wstring());
    gWebView2.answer.retryAfter.reset();
    return S_OK;
}

HRESULT OnNavigationCompletedEvent(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL isSuccess = FALSE;
    args->get_IsSuccess(&isSuccess);
    UINT64 id = 0;
    const HRESULT idResult = args->get_NavigationId(&id);
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (!isSuccess) args->get_WebErrorStatus(&status);
    // The control also cancels a navigation that a newer one replaces (our failure page replacing a load, say).
    NavigationOutcome outcome = NavigationOutcome::Failed;
    if (isSuccess) {
        outcome = NavigationOutcome::Succeeded;
    } else if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
        outcome = NavigationOutcome::Cancelled;
    }
    // The runtime's web error status numbers are the core's own (base/web_error_status.h).
    OnNavigationCompleted(IdOf(idResult, id), outcome, static_cast<std::int32_t>(status), AnswerOf(id, args));
    if (gWebView2.answer.navigationId == id) gWebView2.answer = {};
    return S_OK;
}

// Every response the runtime receives comes here; only the top document's own, at the address its navigation has
// reached, is read: its Retry-After, for the core's retry.
HRESULT OnWebResourceResponseReceivedEvent(ICoreWebView2*, ICoreWebView2WebResourceResponseReceivedEventArgs* args) {
    WebView2State::TopDocumentAnswer& answer = gWebView2.answer;
    if (answer.navigationId == 0 || answer.uri.empty()) return S_OK;
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.GetAddressOf())) || !request) return S_OK;
    LPWSTR uri = nullptr;
    const HRESULT uriResult = request->get_Uri(&uri);
    if (TakeText(uriResult, uri) != answer.uri) return S_OK;
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponseView> response;
    Microsoft::WRL::ComPtr<ICoreWebView2HttpResponseHeaders> headers;
    if (FAILED(args->get_Response(response.GetAddressOf())) || !response ||
        FAILED(response->get_Headers(headers.GetAddressOf())) || !headers) {
        return S_OK;
    }
    BOOL contains = FALSE;
    if (FAILED(headers->Contains(L"Retry-After", &contains)) || !contains) return S_OK;
    LPWSTR value = nullptr;
    const HRESULT valueResult = headers->GetHeader(L"Retry-After", &value);
    answer.retryAfter = TakeText(valueResult, value);
    return S_OK;
}

// The document's response is in and its content starts loading. WebView2 reports nothing more of the document's
// arrival before NavigationCompleted, which waits for all of its parts too: for the core's watch the document is in.
HRESULT OnContentLoadingEvent(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
    UINT64 id = 0;
    const HRESULT idResult = args->get_NavigationId(&id);
    BOOL isErrorPage = FALSE;
    if (SUCCEEDED(idResult) && gWebView2.answer.navigationId == id && SUCCEEDED(args->get_IsErrorPage(&isErrorPage))) {
        gWebView2.answer.isRuntimeErrorPage = isErrorPage != FALSE;
    }
    OnTopDocumentCommitted();
    OnLoadProgress(IdOf(idResult, id), LoadProgress::DocumentReceived);
    return S_OK;
}

// Cancelled before the control picks a file or shows its download bar: nothing reaches the player's disk.
HRESULT OnDownloadStartingEvent(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
    if (OnDownloadStarting()) args->put_Cancel(TRUE);
    return S_OK;
}

// The control only reports the page's full screen; the window's full screen is the host's to make.
HRESULT OnContainsFullScreenElementChangedEvent(ICoreWebView2* sender, IUnknown*) {
    BOOL contains = FALSE;
    if (sender) sender->get_ContainsFullScreenElement(&contains);
    OnPageFullscreenChanged(contains ? PageFullscreen::Entered : PageFullscreen::Left);
    return S_OK;
}

// WebView2 tells no message's size before handing it over: the JSON text is already in this process when the
// handler runs. It is measured there, before the host copies, converts or reads it, and the core admits it or not
// by that length; a refused one goes unread, its string form never asked for (a second copy). A message whose JSON
// text cannot be had costs the core its crossing alone.
HRESULT OnWebMessageReceivedEvent(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR json = nullptr;
    const HRESULT jsonResult = args->get_WebMessageAsJson(&json);
    const std::size_t maxLength = gWebView2.options.maxPageMessageLength;
    const bool hasJson = SUCCEEDED(jsonResult) && json;
    if (!AdmitPageMessage(hasJson ? wcsnlen(json, maxLength + 1) : 0)) {
        CoTaskMemFree(json);
        return S_OK;
    }
    const std::optional<std::wstring> jsonText = TakeText(jsonResult, json);
    LPWSTR text = nullptr;
    const HRESULT textResult = args->TryGetWebMessageAsString(&text);
    const std::optional<std::wstring> stringText = TakeText(textResult, text);
    HandleWebMessage(jsonText, stringText);
    return S_OK;
}

HRESULT OnProcessFailedEvent(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    // A kind that cannot be read counts as the page's process: the failure page shows in the same control.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    OnProcessFailed(FailureFor(kind));
    return S_OK;
}

ScriptDialogKind DialogKindOf(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            return ScriptDialogKind::Confirm;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
            return ScriptDialogKind::Prompt;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            return ScriptDialogKind::BeforeUnload;
        default:
            return ScriptDialogKind::Alert;
    }
}

// The start of one of the dialog's texts: the core keeps at most kScriptDialogMaxCharacters characters, two UTF-16
// units each at most, and one more tells it that the text went on; the rest of a page's text is never copied.
std::wstring DialogText(ICoreWebView2ScriptDialogOpeningEventArgs* args,
                        HRESULT (STDMETHODCALLTYPE ICoreWebView2ScriptDialogOpeningEventArgs::*get)(LPWSTR*)) {
    LPWSTR text = nullptr;
    if (FAILED((args->*get)(&text)) || !text) {
        CoTaskMemFree(text);
        return std::wstring();
    }
    std::wstring start(text, wcsnlen(text, 2 * kScriptDialogMaxCharacters + 2));
    CoTaskMemFree(text);
    return start;
}

// From the message loop: the box of the host's own, then the page's answer, then the deferral lets the page's
// script go on. A box never opens inside the event handler, which must not run a loop of its own.
void AskPendingDialog() {
    WebView2State::PendingDialog dialog = std::move(gWebView2.dialog);
    gWebView2.dialog = {};
    if (!dialog.args || !dialog.deferral) return;
    const ScriptBoxStyle style = dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT ? ScriptBoxStyle::Input
                                 : dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT ? ScriptBoxStyle::Message
                                                                                        : ScriptBoxStyle::Question;
    const ScriptBoxReply reply = AskInScriptBox(MainWindowHandle(), style, gWebView2.options.dialogCaption,
                                                dialog.message, dialog.defaultText);
    if (reply.accepted) {
        if (style == ScriptBoxStyle::Input) dialog.args->put_ResultText(reply.text.c_str());
        dialog.args->Accept();
    }
    dialog.deferral->Complete();
    OnScriptDialogClosed();
}

}  // namespace

// A dialog not shown yet is answered at once; a box on screen is ended, and AskPendingDialog answers it as it returns.
void BrowserDismissScriptDialog() {
    if (gWebView2.dialog.deferral) {
        WebView2State::PendingDialog dialog = std::move(gWebView2.dialog);
        gWebView2.dialog = {};
        dialog.deferral->Complete();
        OnScriptDialogClosed();
        return;
    }
    CloseScriptBox(MainWindowHandle());
}

namespace {

// Every kind of dialog comes here: the runtime's own are off for every document (control_webview2.cpp). The core
// decides; a dialog for the player waits on the event's deferral until the box is answered.
HRESULT OnScriptDialogOpeningEvent(ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    args->get_Kind(&kind);
    switch (OnScriptDialogOpening(DialogKindOf(kind))) {
        case ScriptDialogAnswer::Accept:
            args->Accept();
            return S_OK;
        case ScriptDialogAnswer::Dismiss:
            return S_OK;
        case ScriptDialogAnswer::AskPlayer:
            break;
    }
    WebView2State::PendingDialog dialog;
    dialog.kind = kind;
    using Args = ICoreWebView2ScriptDialogOpeningEventArgs;
    dialog.message = ScriptDialogMessage(DialogKindOf(kind), DialogText(args, &Args::get_Message));
    dialog.defaultText = BoundScriptDialogText(DialogText(args, &Args::get_DefaultText));
    if (FAILED(args->GetDeferral(dialog.deferral.GetAddressOf())) || !dialog.deferral) {
        // Without a deferral the page cannot wait for the box: answered as not shown.
        OnScriptDialogClosed();
        return S_OK;
    }
    dialog.args = args;
    gWebView2.dialog = std::move(dialog);
    PostToMessageLoop(&AskPendingDialog);
    return S_OK;
}

// The browser processes that BrowserShutDown let go have ended, normally or not: either way the user data folder
// is released, and nothing more will be written to it.
HRESULT OnBrowserProcessExitedEvent(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
    if (!gWebView2.endingEnvironment) return S_OK;
    gWebView2.endingEnvironment.Reset();
    OnBrowserShutDown();
    return S_OK;
}

// Registers one handler; the control keeps its own reference, ours goes at once and the token is not kept. True
// when the control took it.
template <typename Handler, const IID* HandlerId, typename Source, typename Function>
bool Register(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              Function function) {
    if (!source) return false;
    Microsoft::WRL::ComPtr<Handler> handler;
    handler.Attach(MakeCallback<Handler, HandlerId>(function));
    if (!handler) return false;
    EventRegistrationToken token{};
    return SUCCEEDED((source->*add)(handler.Get(), &token));
}

}  // namespace

void RegisterAcceleratorKeyHandler() {
    Register<ICoreWebView2AcceleratorKeyPressedEventHandler, &IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
        gWebView2.controller.Get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed, &OnAcceleratorKeyPressedEvent);
}

// In the order the first document relies on: the policy's two handlers, then completion, messages, failures.
void RegisterWebViewHandlers() {
    ICoreWebView2* webView = gWebView2.webView.Get();
    Register<ICoreWebView2NewWindowRequestedEventHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler>(
        webView, &ICoreWebView2::add_NewWindowRequested, &OnNewWindowRequestedEvent);
    Register<ICoreWebView2NavigationStartingEventHandler, &IID_ICoreWebView2NavigationStartingEventHandler>(
        webView, &ICoreWebView2::add_NavigationStarting, &OnNavigationStartingEvent);
    Register<ICoreWebView2NavigationCompletedEventHandler, &IID_ICoreWebView2NavigationCompletedEventHandler>(
        webView, &ICoreWebView2::add_NavigationCompleted, &OnNavigationCompletedEvent);
    Register<ICoreWebView2ContentLoadingEventHandler, &IID_ICoreWebView2ContentLoadingEventHandler>(
        webView, &ICoreWebView2::add_ContentLoading, &OnContentLoadingEvent);
    Register<ICoreWebView2WebMessageReceivedEventHandler, &IID_ICoreWebView2WebMessageReceivedEventHandler>(
        webView, &ICoreWebView2::add_WebMessageReceived, &OnWebMessageReceivedEvent);
    Register<ICoreWebView2ProcessFailedEventHandler, &IID_ICoreWebView2ProcessFailedEventHandler>(
        webView, &ICoreWebView2::add_ProcessFailed, &OnProcessFailedEvent);
    Register<ICoreWebView2ScriptDialogOpeningEventHandler, &IID_ICoreWebView2ScriptDialogOpeningEventHandler>(
        webView, &ICoreWebView2::add_ScriptDialogOpening, &OnScriptDialogOpeningEvent);
    Register<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
             &IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
        webView, &ICoreWebView2::add_ContainsFullScreenElementChanged, &OnContainsFullScreenElementChangedEvent);
    // Runtimes before ICoreWebView2_2 do not show the document's response: no Retry-After then, the core's own waits.
    Microsoft::WRL::ComPtr<ICoreWebView2_2> webView2;
    if (webView && SUCCEEDED(webView->QueryInterface(IID_ICoreWebView2_2,
                                                      reinterpret_cast<void**>(webView2.GetAddressOf())))) {
        Register<ICoreWebView2WebResourceResponseReceivedEventHandler,
                 &IID_ICoreWebView2WebResourceResponseReceivedEventHandler>(
            webView2.Get(), &ICoreWebView2_2::add_WebResourceResponseReceived, &OnWebResourceResponseReceivedEvent);
    }
    // Runtimes before ICoreWebView2_4 have no download event; they still cannot save without asking the player.
    Microsoft::WRL::ComPtr<ICoreWebView2_4> webView4;
    if (webView && SUCCEEDED(webView->QueryInterface(IID_ICoreWebView2_4,
                                                      reinterpret_cast<void**>(webView4.GetAddressOf())))) {
        Register<ICoreWebView2DownloadStartingEventHandler, &IID_ICoreWebView2DownloadStartingEventHandler>(
            webView4.Get(), &ICoreWebView2_4::add_DownloadStarting, &OnDownloadStartingEvent);
    }
}

bool RegisterBrowserProcessExitedHandler(ICoreWebView2Environment5* environment) {
    return Register<ICoreWebView2BrowserProcessExitedEventHandler, &IID_ICoreWebView2BrowserProcessExitedEventHandler>(
        environment, &ICoreWebView2Environment5::add_BrowserProcessExited, &OnBrowserProcessExitedEvent);
}
