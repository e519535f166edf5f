// The browser control under Linux: one WebKitWebView in the main window, its signals turned into the core's
// up-calls. WebKitGTK creates its context and view at once, so the start-up completes within BrowserStart.
#include <sys/pidfd.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include "app/shell_state.h"
#include "app/text.h"
#include "browser/browser_control.h"
#include "browser/browser_events.h"
#include "browser/bridge_scripts_webkitgtk.h"
#include "browser/child_processes_linux.h"
#include "window/commands.h"
#include "window/page_fullscreen.h"
#include "browser/navigation_tracker.h"
#include "browser/script_dialogs.h"
#include "browser/web_error_status_webkitgtk.h"
#include "window/window_gtk.h"

namespace {

constexpr char kMessageHandlerName[] = "kavriHost";
// The bridge's notice that it dropped an oversized message unread (browser/page_bridge_host_webkitgtk.js).
constexpr char kDroppedHandlerName[] = "kavriHostDropped";
// Where the host's half of the bridge expects the host's bounds.
constexpr char kMaxLengthToken[] = "KAVRI_MAX_PAGE_MESSAGE_LENGTH";
constexpr char kBudgetToken[] = "KAVRI_PAGE_MESSAGE_BUDGET";
constexpr char kCrossingToken[] = "KAVRI_PAGE_MESSAGE_CROSSING_COST";
// The host's message handler lives in a script world of its own (kBridgeWorld), which only the top document's
// bridge reaches: a frame (same-origin, srcdoc, sandboxed, data:) finds no handler in its window.webkit, as
// WebView2 hears only the top document.
// Takes the page's full-screen element out of full screen; the element may sit in a frame.
constexpr char kLeaveFullscreenScript[] =
    "(function(){var d=document;if(!(d.fullscreenElement||d.webkitFullscreenElement))return;"
    "(d.exitFullscreen||d.webkitExitFullscreen).call(d);})();";

// One of WebKit's processes that the shutdown waits for: a pidfd, readable once the process has ended.
struct EngineProcess {
    int pidfd = -1;
    guint watch = 0;
};

struct WebKitState {
    // One reference each, from the start until the control closes.
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebView* view = nullptr;
    // WebKit follows every load-failed with load-changed FINISHED; that one is no success.
    bool lastLoadFailed = false;
    // From BrowserShutDown until each of the engine's processes has ended.
    std::vector<EngineProcess> endingProcesses;
    // The core's load watch (BrowserStartLoadWatch) while it runs.
    guint loadWatch = 0;
};

WebKitState gWebKit;

std::optional<std::wstring> WideText(const char* text) {
    if (!text) return std::nullopt;
    return WideFromUtf8(text);
}

// Top frame only, before the page's own scripts; `world` empty for the page's own world.
void AddUserScript(const std::string& source, const char* world = nullptr) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(gWebKit.contentManager, script);
    webkit_user_script_unref(script);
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

// The HTTP status of the top-level document's response; 0 for documents that did not come over HTTP.
std::int32_t MainResponseStatus(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    return response ? static_cast<std::int32_t>(webkit_uri_response_get_status_code(response)) : 0;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) gWebKit.lastLoadFailed = false;
    // WebKit shows an error answer (404, 503) as the server's own page; the core judges the status as soon as the
    // response is in.
    if (event == WEBKIT_LOAD_COMMITTED) OnNavigationCommitted(kNoNavigationId, MainResponseStatus(view));
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (gWebKit.lastLoadFailed) {
        gWebKit.lastLoadFailed = false;
        return;
    }
    OnNavigationCompleted(kNoNavigationId, NavigationOutcome::Succeeded, 0);
}

// Signs of life of the top document's load. WebKit tells nothing of the main resource's bytes (its received-data
// is never emitted since 2.40); the estimated progress moves as they arrive, and the resource's "finished" says
// they are all in, whatever its parts (images, long polls) still do.
void OnEstimatedLoadProgress(WebKitWebView*, GParamSpec*, gpointer) {
    if (gWebKit.view) OnLoadProgress(kNoNavigationId, LoadProgress::Received);
}

void OnMainResourceFinished(WebKitWebResource*, gpointer) {
    if (gWebKit.view) OnLoadProgress(kNoNavigationId, LoadProgress::DocumentReceived);
}

void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
    if (resource != webkit_web_view_get_main_resource(view)) return;
    g_signal_connect(resource, "finished", G_CALLBACK(OnMainResourceFinished), &gWebKit);
}

gboolean OnLoadWatchTimer(gpointer) {
    gWebKit.loadWatch = 0;
    if (gWebKit.view) OnLoadWatchElapsed();
    return G_SOURCE_REMOVE;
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
    // Only the host itself ends the web process on purpose, and it does not do that. The view lives on and
    // starts a new web process with its next load.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    OnProcessFailed(BrowserProcessFailure::PageProcessExited);
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value) return;
    // A string arrives as its JSON literal and as plain text; anything else only as JSON.
    char* json = jsc_value_to_json(value, 0);
    std::optional<std::wstring> jsonText = WideText(json);
    g_free(json);
    std::optional<std::wstring> text;
    if (jsc_value_is_string(value)) {
        char* plain = jsc_value_to_string(value);
        text = WideText(plain);
        g_free(plain);
    }
    HandleWebMessage(jsonText, text);
}

// The bridge's count of drops: [reason, count], reason 0 too long, 1 over the budget.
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

void ReplaceAll(std::string& text, const char* token, const std::string& value) {
    const std::size_t tokenLength = std::char_traits<char>::length(token);
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, tokenLength, value);
    }
}

// The host's half of the bridge with the host's bounds put in.
std::string HostBridgeScript(const BrowserStartOptions& options) {
    std::string script = kHostBridgeScript;
    ReplaceAll(script, kMaxLengthToken, std::to_string(options.maxPageMessageLength));
    ReplaceAll(script, kBudgetToken, std::to_string(options.pageMessageBudgetPerSecond));
    ReplaceAll(script, kCrossingToken, std::to_string(options.pageMessageCrossingCost));
    return script;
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

// The core decides (browser/script_dialogs.cpp). A dialog the player is to see is WebKit's own, as always: it holds
// the page's script until it is answered, so the page cannot stack a second one behind it, and the core's count
// of dialogs on screen goes back at once. An answer without showing leaves WebKit's defaults (not confirmed, no
// prompt text) unless it is OK.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    const ScriptDialogKind kind = DialogKindOf(dialog);
    switch (OnScriptDialogOpening(kind)) {
        case ScriptDialogAnswer::AskPlayer:
            OnScriptDialogClosed();
            return FALSE;
        case ScriptDialogAnswer::Accept:
            if (kind == ScriptDialogKind::Confirm || kind == ScriptDialogKind::BeforeUnload) {
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            }
            return TRUE;
        case ScriptDialogAnswer::Dismiss:
            break;
    }
    return TRUE;
}

// Asked of the page once it is hidden; the answer comes after the visibility change on the same channel, and once
// the IndexedDB transactions the page has begun (its save on visibilitychange among them) have finished.
constexpr char kHiddenPageSettledScript[] =
    "const settled = window[Symbol.for('kavri.storageSettled')]; return settled ? settled() : null;";

// The hidden page's saves are in: now it unloads, replaced by a blank page, which runs beforeunload, pagehide and
// unload.
void OnHiddenPageSettled(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value) g_object_unref(value);
    if (gWebKit.view) webkit_web_view_load_uri(gWebKit.view, Utf8FromWide(kBlankPageUrl).c_str());
}

// WebKit may still ask where to save a download whose cancellation has not landed: nowhere, and cancelled again.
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

// Games report their shape through screen.orientation.lock, which WebKitGTK keeps off by default.
void EnableScreenOrientation(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* identifier = webkit_feature_get_identifier(feature);
        if (g_str_equal(identifier, "ScreenOrientationAPI") || g_str_equal(identifier, "ScreenOrientationLockingAPI")) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
#else
    (void)settings;
#endif
}

// The page's process ends itself past the limit (web-process-terminated, EXCEEDED_MEMORY_LIMIT): WebKit's default
// never kills, and looks every 30 s, by which time a runaway page can hold gigabytes more. Before that it frees
// caches at WebKit's own thresholds (a third and half of the limit). The network process gets the same limit.
WebKitMemoryPressureSettings* MemorySettings(std::int32_t limitMiB) {
    if (limitMiB <= 0) return nullptr;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(limitMiB));
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
    return settings;
}

// Website data (cookies, local storage, IndexedDB) lives in the profile folder; with none, nothing is kept.
WebKitWebContext* CreateContext(const std::string& folder, std::int32_t memoryLimitMiB) {
    WebKitMemoryPressureSettings* memory = MemorySettings(memoryLimitMiB);
    // Read by the network processes started after this call.
    if (memory) webkit_website_data_manager_set_memory_pressure_settings(memory);
    WebKitWebsiteDataManager* manager = nullptr;
    if (folder.empty()) {
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string cache = folder + "/Cache";
        manager = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    }
    WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                                manager, "memory-pressure-settings", memory, nullptr));
    g_object_unref(manager);
    if (memory) webkit_memory_pressure_settings_free(memory);
    if (!folder.empty()) {
        // Cookies live in memory unless told otherwise; game saves must survive a restart.
        const std::string cookies = folder + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    return context;
}

// What shows before the page paints, and where it paints nothing: the letterbox colour instead of white.
void SetBackground(WebKitWebView* view, const BrowserColor& color) {
    const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &rgba);
}

// Developer tools and the context menu off; every window.open must reach the policy, not only those a click allows.
// In software the GPU compositor would run on llvmpipe: WebKit then paints every layer in the web process instead,
// which is where it costs least (WebGL still draws, through Mesa's software GL).
void ApplySettings(WebKitWebView* view, RenderingMode rendering) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    if (rendering == RenderingMode::Software) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    EnableScreenOrientation(settings);
}

// In the order the first document relies on: the policy's two handlers, then completion, messages, failures.
void ConnectSignals(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), &gWebKit);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), &gWebKit);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &gWebKit);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &gWebKit);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &gWebKit);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(OnEstimatedLoadProgress), &gWebKit);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), &gWebKit);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), &gWebKit);
    const std::string signal = std::string("script-message-received::") + kMessageHandlerName;
    g_signal_connect(gWebKit.contentManager, signal.c_str(), G_CALLBACK(OnScriptMessage), &gWebKit);
    const std::string dropped = std::string("script-message-received::") + kDroppedHandlerName;
    g_signal_connect(gWebKit.contentManager, dropped.c_str(), G_CALLBACK(OnScriptMessageDropped), &gWebKit);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), &gWebKit);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), &gWebKit);
    g_signal_connect(view, "print", G_CALLBACK(OnPrint), &gWebKit);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), &gWebKit);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), &gWebKit);
    g_signal_connect(gWebKit.context, "download-started", G_CALLBACK(OnDownloadStarted), &gWebKit);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(OnZoomLevelChanged), &gWebKit);
}

}  // namespace

void BrowserStart(const BrowserStartOptions& options) {
    gWebKit.context = CreateContext(Utf8FromWide(options.profileFolder), options.memoryLimitMiB);
    gWebKit.contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_in_world(gWebKit.contentManager, kMessageHandlerName,
                                                                          kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler_in_world(gWebKit.contentManager, kDroppedHandlerName,
                                                                          kBridgeWorld);
    AddUserScript(HostBridgeScript(options), kBridgeWorld);
    AddUserScript(kPageBridgeScript);
    AddUserScript(kStorageSettleScript);
    // WebKit's default lets only muted media start without a gesture it can trace, and it loses the gesture
    // across a decode or a fetch; Chromium (and so WebView2) lets a page play with sound once the player has
    // interacted with it. Games start their music after such work, so media may play without restriction.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", gWebKit.context,
                                                "user-content-manager", gWebKit.contentManager,
                                                "website-policies", policies, nullptr));
    g_object_unref(policies);
    gWebKit.view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    SetBackground(gWebKit.view, options.backgroundColor);
    AttachBrowserWidget(widget);
    OnBrowserCreated();
    ApplySettings(gWebKit.view, options.rendering);
    AddUserScript(Utf8FromWide(options.pageScript));
    ConnectSignals(gWebKit.view);
    OnBrowserStarted();
}

void BrowserSetBounds(const Rect& bounds) { PlaceBrowserWidget(bounds); }

// An unmapped view is hidden to its page (document.visibilityState "hidden"); its place in the overlay is kept.
// WebKitGTK already hides the page of an iconified window by itself (seen under openbox); this also hides it
// while the window is on screen.
void BrowserSetVisible(BrowserVisibility visibility) {
    if (gWebKit.view) gtk_widget_set_visible(GTK_WIDGET(gWebKit.view), visibility == BrowserVisibility::Visible);
}

// The view becomes the window's focus widget: the keys of the active window go to the page.
void BrowserFocus() {
    if (gWebKit.view) gtk_widget_grab_focus(GTK_WIDGET(gWebKit.view));
}

// WebKitGTK places its pop-ups from the toplevel window itself when they open.
void BrowserNotifyWindowMoved() {}

// WebKit's network cache keeps a permanent redirect and follows it without asking the server again, also for
// webkit_web_view_load_uri; a request that says no-cache makes it ask. Only this request says so: the page's own
// resources keep their cache.
void BrowserNavigate(const std::wstring& url, DocumentSource source) {
    if (!gWebKit.view) return;
    const std::string uri = Utf8FromWide(url);
    if (source == DocumentSource::CacheAllowed) {
        webkit_web_view_load_uri(gWebKit.view, uri.c_str());
        return;
    }
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
    webkit_web_view_load_request(gWebKit.view, request);
    g_object_unref(request);
}

void BrowserStopLoading() {
    if (gWebKit.view) webkit_web_view_stop_loading(gWebKit.view);
}

void BrowserStartLoadWatch(int milliseconds) {
    BrowserStopLoadWatch();
    gWebKit.loadWatch = g_timeout_add(static_cast<guint>(milliseconds), OnLoadWatchTimer, nullptr);
}

void BrowserStopLoadWatch() {
    if (gWebKit.loadWatch != 0) g_source_remove(gWebKit.loadWatch);
    gWebKit.loadWatch = 0;
}

void BrowserShowMarkup(const std::wstring& markup) {
    if (!gWebKit.view) return;
    webkit_web_view_load_html(gWebKit.view, Utf8FromWide(markup).c_str(), Utf8FromWide(kBlankPageUrl).c_str());
}

void BrowserLeavePageFullscreen() {
    if (!gWebKit.view) return;
    webkit_web_view_evaluate_javascript(gWebKit.view, kLeaveFullscreenScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

// Hidden first (the page sees visibilitychange to hidden), then the blank page that makes it run beforeunload,
// pagehide and unload. Destroying the view instead ends the web process with none of them.
bool BrowserUnloadPage() {
    if (!gWebKit.view) return false;
    // A page kept in the back/forward cache is put away with pagehide alone and never unloads.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(gWebKit.view), FALSE);
    gtk_widget_hide(GTK_WIDGET(gWebKit.view));
    webkit_web_view_call_async_javascript_function(gWebKit.view, kHiddenPageSettledScript, -1, nullptr, nullptr,
                                                   nullptr, nullptr, OnHiddenPageSettled, nullptr);
    return true;
}

void BrowserClose() {
    if (!gWebKit.view) return;
    // Nothing that happens while the view goes away is news to the core.
    g_signal_handlers_disconnect_by_data(gWebKit.view, &gWebKit);
    g_signal_handlers_disconnect_by_data(gWebKit.contentManager, &gWebKit);
    g_signal_handlers_disconnect_by_data(gWebKit.context, &gWebKit);
    BrowserStopLoadWatch();
    DetachBrowserWidget();
    gtk_widget_destroy(GTK_WIDGET(gWebKit.view));
    g_clear_object(&gWebKit.view);
    g_clear_object(&gWebKit.contentManager);
    g_clear_object(&gWebKit.context);
}

namespace {

void StopWatching(EngineProcess& process) {
    if (process.watch != 0) g_source_remove(process.watch);
    if (process.pidfd >= 0) close(process.pidfd);
    process = EngineProcess{};
}

// One of the engine's processes has ended; once the last has, the engine has written what it held.
gboolean OnEngineProcessEnded(gint pidfd, GIOCondition, gpointer) {
    for (EngineProcess& process : gWebKit.endingProcesses) {
        if (process.pidfd != pidfd) continue;
        process.watch = 0;  // this source ends with the return below
        StopWatching(process);
    }
    std::erase_if(gWebKit.endingProcesses, [](const EngineProcess& process) { return process.pidfd < 0; });
    if (gWebKit.endingProcesses.empty()) OnBrowserShutDown();
    return G_SOURCE_REMOVE;
}

}  // namespace

// WebKit's processes die with the program (they are its children, and the kernel ends them when it exits), and
// then the network process never writes what it still holds: a page's last IndexedDB and local-storage writes,
// cookies. Once the program lets go of its last reference to the view and the context, the network process
// closes its sessions, writes their storage out and ends by itself, as does the web process. So the program lets
// go first and exits only once each of them has ended.
bool BrowserShutDown() {
    if (!gWebKit.view) return false;
    const std::vector<pid_t> children = ListChildProcesses();
    BrowserClose();
    for (const pid_t child : children) {
        const int pidfd = pidfd_open(child, 0);
        if (pidfd < 0) continue;
        EngineProcess process{pidfd, 0};
        process.watch = g_unix_fd_add(pidfd, G_IO_IN, OnEngineProcessEnded, nullptr);
        gWebKit.endingProcesses.push_back(process);
    }
    return !gWebKit.endingProcesses.empty();
}

// By pidfd, so that a process number the system has handed on meanwhile is never hit.
void BrowserEndProcesses() {
    for (EngineProcess& process : gWebKit.endingProcesses) {
        pidfd_send_signal(process.pidfd, SIGKILL, nullptr, 0);
        StopWatching(process);
    }
    gWebKit.endingProcesses.clear();
}
