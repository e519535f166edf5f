// WebKit's signals in, the core's up-calls out: each handler reads what the core needs from the signal's arguments,
// lets the core decide, and carries the answer back to WebKit. The control itself is in control_webkitgtk.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "base/text.h"
#include "browser/control_webkitgtk.h"
#include "browser/web_error_status_webkitgtk.h"
#include "platform/events.h"
#include "window/script_dialog_box_gtk.h"

namespace {

std::optional<std::wstring> WideText(const char* text) {
    if (!text) return std::nullopt;
    return WideFromUtf8(text);
}

std::optional<std::wstring> RequestUri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    return WideText(request ? webkit_uri_request_get_uri(request) : nullptr);
}

// WebKit says nothing more about a navigation it was told to ignore; the core still hears that it ended, once the
// decision is done.
gboolean ReportIgnoredNavigation(gpointer) {
    if (gWebKit.view) OnIgnoredNavigationEnded();
    return G_SOURCE_REMOVE;
}

NavigationKind KindOf(WebKitNavigationAction* action) {
    switch (action ? webkit_navigation_action_get_navigation_type(action) : WEBKIT_NAVIGATION_TYPE_OTHER) {
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationKind::BackOrForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationKind::Reload;
        default:
            return NavigationKind::New;
    }
}

NavigationGesture GestureOf(WebKitNavigationAction* action) {
    if (!action) return NavigationGesture::Unknown;
    return webkit_navigation_action_is_user_gesture(action) ? NavigationGesture::User : NavigationGesture::None;
}

// Decisions do not say which frame navigates, and WebKit numbers no navigation: the core tells them apart by their
// order (kNoNavigationId).
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (!OnNavigationStarting(kNoNavigationId, RequestUri(action), KindOf(action), GestureOf(action))) {
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        g_idle_add(ReportIgnoredNavigation, nullptr);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::optional<std::wstring> uri = RequestUri(action);
        const NavigationGesture gesture = GestureOf(action);
        // Never a second window, whatever the policy says about the address.
        webkit_policy_decision_ignore(decision);
        OnNewWindowRequested(uri, gesture);
        return TRUE;
    }
    return FALSE;
}

// window.open() skips decide-policy and asks for a new view here; there is none to give.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    OnNewWindowRequested(RequestUri(action), GestureOf(action));
    return nullptr;
}

// What the top-level document's response said: its HTTP status (0 for documents that did not come over HTTP),
// whether a body came with it, and its Retry-After. Quirk (WebKitGTK): WebKit shows an error answer's body like any
// page, and an empty one as an empty document; webkit_uri_response_get_content_length gives 0 for a chunked body
// with content as for an empty one (tests/e2e/test_http_errors.py, "chunked page"), so only a Content-Length the
// server gave tells the length; without one the body is looked at once it is in.
HttpAnswer MainResponseAnswer(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    if (!response) return {};
    const auto status = static_cast<std::int32_t>(webkit_uri_response_get_status_code(response));
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    AnswerDocument document = AnswerDocument::Unknown;
    if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        document = soup_message_headers_get_content_length(headers) == 0 ? AnswerDocument::Absent
                                                                         : AnswerDocument::Present;
    }
    const char* retryAfter = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
    return HttpAnswer(status, document, WideText(retryAfter));
}

// Quirk (WebKitGTK): the data of an empty resource comes back as one NUL byte (length 1), that of a 90-byte page as
// its 90 bytes (measured with WebKitGTK 2.50, tests/e2e/test_http_errors.py "chunked empty" and "chunked page").
void OnAnswerBodyRead(GObject* resource, GAsyncResult* result, gpointer) {
    gsize length = 0;
    GError* error = nullptr;
    guchar* data = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
    const bool isEmpty = !data || length == 0 || (length == 1 && data[0] == 0);
    g_free(data);
    if (error) g_error_free(error);
    if (!gWebKit.view) return;
    OnNavigationAnswerBody(kNoNavigationId, isEmpty ? AnswerDocument::Absent : AnswerDocument::Present);
}

// The core asked about the body and all of it is in: its length is read from the bytes themselves.
void ReadAnswerBody(WebKitWebView* view) {
    if (!gWebKit.isAnswerBodyWanted || !gWebKit.isMainResourceIn) return;
    gWebKit.isAnswerBodyWanted = false;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    if (!resource) {
        OnNavigationAnswerBody(kNoNavigationId, AnswerDocument::Absent);
        return;
    }
    webkit_web_resource_get_data(resource, nullptr, OnAnswerBodyRead, nullptr);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) {
        gWebKit.lastLoadFailed = false;
        gWebKit.isAnswerBodyWanted = false;
    }
    // The core judges an error answer (404, 503) as soon as the response is in.
    if (event == WEBKIT_LOAD_COMMITTED) {
        OnTopDocumentCommitted();
        gWebKit.isAnswerBodyWanted = OnNavigationCommitted(kNoNavigationId, MainResponseAnswer(view));
        ReadAnswerBody(view);
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (gWebKit.lastLoadFailed) {
        gWebKit.lastLoadFailed = false;
        return;
    }
    OnNavigationCompleted(kNoNavigationId, NavigationOutcome::Succeeded, 0);
}

// Signs of life of the top document's load. Quirk (WebKitGTK): WebKit tells nothing of the main resource's bytes (its
// received-data is never emitted since 2.40); the estimated progress moves as they arrive, and the resource's
// "finished" says they are all in, whatever its parts (images, long polls) still do.
void OnEstimatedLoadProgress(WebKitWebView*, GParamSpec*, gpointer) {
    if (gWebKit.view) OnLoadProgress(kNoNavigationId, LoadProgress::Received);
}

void OnMainResourceFinished(WebKitWebResource*, gpointer) {
    if (!gWebKit.view) return;
    OnLoadProgress(kNoNavigationId, LoadProgress::DocumentReceived);
    gWebKit.isMainResourceIn = true;
    ReadAnswerBody(gWebKit.view);
}

// A body that broke off held nothing whole.
void OnMainResourceFailed(WebKitWebResource*, GError*, gpointer) {
    if (!gWebKit.view || !gWebKit.isAnswerBodyWanted) return;
    gWebKit.isAnswerBodyWanted = false;
    OnNavigationAnswerBody(kNoNavigationId, AnswerDocument::Absent);
}

void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
    if (resource != webkit_web_view_get_main_resource(view)) return;
    gWebKit.isMainResourceIn = false;
    g_signal_connect(resource, "finished", G_CALLBACK(OnMainResourceFinished), &gWebKit);
    g_signal_connect(resource, "failed", G_CALLBACK(OnMainResourceFailed), &gWebKit);
}

// TRUE in both failure signals: WebKit's own error page must never show.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    gWebKit.lastLoadFailed = true;
    const LoadErrorReport report = error ? MapLoadError(error->domain, error->code) : LoadErrorReport{};
    OnNavigationCompleted(kNoNavigationId,
                          report.isCancellation ? NavigationOutcome::Cancelled : NavigationOutcome::Failed,
                          report.status);
    return TRUE;
}

gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
    gWebKit.lastLoadFailed = true;
    OnNavigationCompleted(kNoNavigationId, NavigationOutcome::Failed, MapTlsErrors(errors));
    return TRUE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    // The host ends the web process itself only for a page that stopped answering (BrowserEndPageProcess,
    // TERMINATED_BY_API), and shows the failure page then. Quirk (WebKitGTK): WebKit does, and says CRASHED, when a
    // load of the page or of a frame is redirected to a file: URL: the web process refuses it ("Not allowed to load local
    // resource") and reports the failed load with that URL, which the UI process takes for an invalid message. Nothing
    // tells that apart from a crash. The view lives on and starts a new web process with its next load.
    CloseScriptBox();  // a box the page that went asked: nobody waits for its answer
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) OnProcessOverMemoryLimit();
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
}

// WebKit tells once when the page's process stops answering and once when it answers again; the core holds the
// bound on the hang. Quirk (WebKitGTK): only a question of the UI process's that goes unanswered reveals the hang. A
// page looping forever after its first frame was not reported for 20 s while nothing reached it, nor after a click;
// a key pressed into it was reported 3 s later (WebKitGTK 2.50, tests/e2e/test_hostile_hang.py).
void OnWebProcessResponsiveChanged(WebKitWebView* view, GParamSpec*, gpointer) {
    OnPageResponsivenessChanged(webkit_web_view_get_is_web_process_responsive(view) ? PageResponsiveness::Answering
                                                                                    : PageResponsiveness::NotAnswering);
}

// The text of a string the bridge sent; absent for anything else (null: the message is no string).
std::optional<std::wstring> StringAt(JSCValue* batch, guint index) {
    JSCValue* value = jsc_value_object_get_property_at_index(batch, index);
    std::optional<std::wstring> text;
    if (jsc_value_is_string(value)) {
        char* plain = jsc_value_to_string(value);
        text = WideText(plain);
        g_free(plain);
    }
    g_object_unref(value);
    return text;
}

// The bridge sends the messages of one page task together, in the page's order, each as its JSON text's length,
// the JSON text, and the plain text when the message is a string (else null): [length, JSON, text, ...]. The core
// admits each by its length before the message is read; the answer tells the bridge how long the core refuses the
// page's messages from now on, so that it drops them itself.
gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* batch, WebKitScriptMessageReply* reply, gpointer) {
    if (!batch || !jsc_value_is_array(batch)) return FALSE;
    gWebKit.pageMessagesRefusedForMs = 0;
    JSCValue* length = jsc_value_object_get_property(batch, "length");
    const double count = jsc_value_to_double(length);
    g_object_unref(length);
    if (!(count >= 0 && count <= 4294967295.0)) return FALSE;
    for (guint index = 0; index + 2 < static_cast<guint>(count); index += 3) {
        JSCValue* measure = jsc_value_object_get_property_at_index(batch, index);
        const double jsonLength = jsc_value_to_double(measure);
        g_object_unref(measure);
        if (!(jsonLength >= 0 && jsonLength <= 4294967295.0)) continue;
        if (!AdmitPageMessage(static_cast<std::size_t>(jsonLength))) continue;
        HandleWebMessage(StringAt(batch, index + 1), StringAt(batch, index + 2));
    }
    JSCValue* answer = jsc_value_new_number(jsc_value_get_context(batch), gWebKit.pageMessagesRefusedForMs);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// The bridge's count of the messages it dropped itself: [reason, count], reason 0 too long, 1 refused for the
// budget.
void OnScriptMessageDropped(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_array(value)) return;
    JSCValue* reason = jsc_value_object_get_property_at_index(value, 0);
    JSCValue* count = jsc_value_object_get_property_at_index(value, 1);
    const bool overBudget = jsc_value_to_int32(reason) == 1;
    const double dropped = jsc_value_to_double(count);
    g_object_unref(reason);
    g_object_unref(count);
    if (!(dropped >= 1 && dropped < 9e15)) return;
    OnWebMessagesDropped(overBudget ? WebMessageDrop::OverBudget : WebMessageDrop::TooLong,
                         static_cast<std::int64_t>(dropped));
}

ScriptDialogKind DialogKindOf(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            return ScriptDialogKind::Confirm;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return ScriptDialogKind::Prompt;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return ScriptDialogKind::BeforeUnload;
        default:
            return ScriptDialogKind::Alert;
    }
}

// The page's text as the core may show it. The core keeps at most kScriptDialogMaxCharacters characters; only so
// many (and one more, which tells it the text went on) are converted, whatever the page passed.
std::wstring DialogText(const char* text) {
    if (!text) return std::wstring();
    std::size_t end = 0;
    std::size_t characters = 0;
    while (text[end] != '\0') {
        // A UTF-8 character starts at any byte but a continuation byte (10xxxxxx).
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kScriptDialogMaxCharacters + 1) {
            break;
        }
        ++end;
    }
    return BoundScriptDialogText(WideFromUtf8(std::string_view(text, end)).value_or(std::wstring()));
}

// The player's answer to the dialog the core let show; WebKit's page waits until the dialog is closed.
void OnScriptBoxAnswered(bool accepted, const std::string& text) {
    WebKitScriptDialog* dialog = gWebKit.dialog;
    gWebKit.dialog = nullptr;
    if (!dialog) return;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Not set, the prompt answers null, as a cancelled prompt does.
            if (accepted) webkit_script_dialog_prompt_set_text(dialog, text.c_str());
            break;
        default:
            break;
    }
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    OnScriptDialogClosed();
}

// The core decides (browser/script_dialogs.cpp). A dialog the player is to see is a box of the host's own, and the
// page waits on WebKit's dialog, held, until the box is answered. Quirk (WebKitGTK): WebKit's own dialog lays the
// page's whole text out on the main thread, and the window answered no key for 33 s with 32,768 lines, over 120 s
// with 131,072, 40 s (and 1.3 GB) with one 16 MiB line; its text cannot be shortened through the API. An answer
// without showing leaves WebKit's defaults (not confirmed, no prompt text) unless it is OK.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    const ScriptDialogKind kind = DialogKindOf(dialog);
    switch (OnScriptDialogOpening(kind)) {
        case ScriptDialogAnswer::AskPlayer:
            break;
        case ScriptDialogAnswer::Accept:
            if (kind == ScriptDialogKind::Confirm || kind == ScriptDialogKind::BeforeUnload) {
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            }
            return TRUE;
        case ScriptDialogAnswer::Dismiss:
            return TRUE;
    }
    const ScriptBoxStyle style = kind == ScriptDialogKind::Prompt  ? ScriptBoxStyle::Input
                                 : kind == ScriptDialogKind::Alert ? ScriptBoxStyle::Message
                                                                   : ScriptBoxStyle::Question;
    const std::wstring message =
        kind == ScriptDialogKind::BeforeUnload ? std::wstring() : DialogText(webkit_script_dialog_get_message(dialog));
    const std::wstring defaultText =
        kind == ScriptDialogKind::Prompt ? DialogText(webkit_script_dialog_prompt_get_default_text(dialog))
                                         : std::wstring();
    gWebKit.dialog = webkit_script_dialog_ref(dialog);
    ShowScriptBox(style, gWebKit.dialogCaption, Utf8FromWide(ScriptDialogMessage(kind, message)),
                  Utf8FromWide(defaultText), &OnScriptBoxAnswered);
    return TRUE;
}

// Quirk (WebKitGTK): WebKit may still ask where to save a download whose cancellation has not landed: nowhere, and
// cancelled again.
gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

// Attachments, links with a download attribute, webkit_web_view_download_uri: all come through here first.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    if (!OnDownloadStarting()) return;
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
    webkit_download_cancel(download);
}

// TRUE: handled, so WebKit opens no print dialog of its own.
gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return OnPrintRequested(); }

// FALSE in both: WebKit goes on with the element's own full screen inside the window the core has just sized.
gboolean OnEnterFullscreen(WebKitWebView*, gpointer) {
    OnPageFullscreenChanged(PageFullscreen::Entered);
    return FALSE;
}

gboolean OnLeaveFullscreen(WebKitWebView*, gpointer) {
    OnPageFullscreenChanged(PageFullscreen::Left);
    return FALSE;
}

// Zoom stays at 1: the game lays itself out for the window, and a browser's zoom would break that layout.
void OnZoomLevelChanged(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

}  // namespace

// The policy's two handlers first, then completion, messages, failures.
void ConnectSignals(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), &gWebKit);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), &gWebKit);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &gWebKit);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &gWebKit);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &gWebKit);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(OnEstimatedLoadProgress), &gWebKit);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), &gWebKit);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), &gWebKit);
    const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
    g_signal_connect(gWebKit.contentManager, signal.c_str(), G_CALLBACK(OnScriptMessage), &gWebKit);
    const std::string dropped = std::string("script-message-received::") + kDroppedHandlerName;
    g_signal_connect(gWebKit.contentManager, dropped.c_str(), G_CALLBACK(OnScriptMessageDropped), &gWebKit);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), &gWebKit);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(OnWebProcessResponsiveChanged), &gWebKit);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), &gWebKit);
    g_signal_connect(view, "print", G_CALLBACK(OnPrint), &gWebKit);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), &gWebKit);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), &gWebKit);
    g_signal_connect(gWebKit.context, "download-started", G_CALLBACK(OnDownloadStarted), &gWebKit);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(OnZoomLevelChanged), &gWebKit);
}

void DecideHeldNavigation(WebKitPolicyDecision* decision) {
    if (!OnDecidePolicy(gWebKit.view, decision, WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION, &gWebKit)) {
        webkit_policy_decision_use(decision);
    }
}
