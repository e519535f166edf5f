// The browser control under Linux: one WebKitWebView in the main window, its events turned into the core's calls.
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "app/shell_state.h"
#include "app/text.h"
#include "browser/browser_startup.h"
#include "browser/control.h"
#include "browser/failure_page.h"
#include "browser/navigation_policy.h"
#include "browser/page_bridge.h"
#include "browser/web_error_status_webkitgtk.h"
#include "window/window_gtk.h"

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005);  // E_FAIL, as the other control reports
constexpr char kMessageHandlerName[] = "kavriHost";
// The page talks to the host through the same call on every platform.
constexpr char kBridgeScript[] =
    "(function(){var w=window.chrome=window.chrome||{};w.webview=w.webview||{};"
    "var h=window.webkit.messageHandlers.kavriHost;"
    "w.webview.postMessage=function(v){h.postMessage(v);};})();";

// The "environment": a web context over the profile folder. The "controller": the web view itself.
WebKitWebContext* gContext = nullptr;
WebKitUserContentManager* gContentManager = nullptr;
WebKitWebView* gCreatedView = nullptr;
// WebKit follows every load-failed with load-changed FINISHED; that one is no success.
bool gLastLoadFailed = false;
// The data of every handler connected here, so the view's end can disconnect them all at once.
char gHandlerTag = 0;

WebKitWebView* WebView() { return gShellState.webView ? WEBKIT_WEB_VIEW(gShellState.webView) : nullptr; }

std::optional<std::wstring> WideText(const char* text) {
    if (!text) return std::nullopt;
    return WideFromUtf8(text);
}

void AddUserScript(const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(gContentManager, script);
    webkit_user_script_unref(script);
}

std::optional<std::wstring> RequestUri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    return WideText(request ? webkit_uri_request_get_uri(request) : nullptr);
}

// WebKit says nothing more about a navigation it was told to ignore; the core still hears that it ended.
gboolean ReportIgnoredNavigation(gpointer) {
    OnNavigationCompleted(false, kWebErrorOperationCanceled, true);
    return G_SOURCE_REMOVE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (!OnNavigationStarting(RequestUri(action))) return FALSE;
        webkit_policy_decision_ignore(decision);
        g_idle_add(ReportIgnoredNavigation, nullptr);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::optional<std::wstring> uri = RequestUri(action);
        // Never a second window, whatever the policy says about the address.
        webkit_policy_decision_ignore(decision);
        OnNewWindowRequested(uri);
        return TRUE;
    }
    return FALSE;
}

// window.open() skips decide-policy and asks for a new view here; there is none to give.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    OnNewWindowRequested(RequestUri(action));
    return nullptr;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) gLastLoadFailed = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (gLastLoadFailed) {
        gLastLoadFailed = false;
        return;
    }
    OnNavigationCompleted(true, 0, false);
}

// TRUE in both failure signals: WebKit's own error page must never show.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    gLastLoadFailed = true;
    const LoadErrorReport report = error ? MapLoadError(error->domain, error->code) : LoadErrorReport{};
    OnNavigationCompleted(false, report.status, report.isCancellation);
    return TRUE;
}

gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
    gLastLoadFailed = true;
    OnNavigationCompleted(false, MapTlsErrors(errors), false);
    return TRUE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    // Only the host itself ends the web process on purpose, and it does not do that.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    OnProcessFailed();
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

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// Games report their shape through screen.orientation.lock, which the other engine offers and WebKitGTK keeps off.
void EnableScreenOrientation(WebKitWebView* view) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    WebKitSettings* settings = webkit_web_view_get_settings(view);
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
    (void)view;
#endif
}

gboolean CompleteEnvironment(gpointer) {
    OnEnvironmentCreated(gContext ? 0 : kFailed, gContext != nullptr);
    return G_SOURCE_REMOVE;
}

gboolean CompleteController(gpointer) {
    gContentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(gContentManager, kMessageHandlerName);
    AddUserScript(kBridgeScript);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", gContext,
                                                "user-content-manager", gContentManager, nullptr));
    gCreatedView = widget ? WEBKIT_WEB_VIEW(g_object_ref_sink(widget)) : nullptr;
    if (gCreatedView) {
        EnableScreenOrientation(gCreatedView);
        AttachBrowserWidget(widget);
    }
    OnControllerCreated(gCreatedView ? 0 : kFailed, gCreatedView != nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::int32_t BrowserCreateEnvironment(const std::wstring& profileFolder, const std::wstring&) {
    // The browser arguments are switches of the other engine; WebKit has no use for them.
    WebKitWebsiteDataManager* manager = nullptr;
    const std::string folder = Utf8FromWide(profileFolder);
    if (folder.empty()) {
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string cache = folder + "/Cache";
        manager = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    }
    gContext = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (!folder.empty()) {
        // Cookies live in memory unless told otherwise; game saves must survive a restart.
        const std::string cookies = folder + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(gContext), cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    // The other control completes from its message loop; so does this one.
    g_idle_add(CompleteEnvironment, nullptr);
    return 0;
}

std::int32_t BrowserCreateController() {
    if (!gContext || !gShellState.mainWindow) return kFailed;
    g_idle_add(CompleteController, nullptr);
    return 0;
}

void BrowserStoreController() {
    if (!gCreatedView) return;
    if (gShellState.controller != gCreatedView) {
        g_object_ref(gCreatedView);
        if (gShellState.controller) g_object_unref(gShellState.controller);
        gShellState.controller = gCreatedView;
    }
    if (gShellState.webView) g_object_unref(gShellState.webView);
    gShellState.webView = g_object_ref(gCreatedView);
}

void BrowserSetBounds(const Rect& bounds) { PlaceBrowserWidget(bounds); }

void BrowserNavigate(const std::wstring& url) {
    if (WebKitWebView* view = WebView()) webkit_web_view_load_uri(view, Utf8FromWide(url).c_str());
}

void BrowserNavigateToString(const std::wstring& markup) {
    if (WebKitWebView* view = WebView()) webkit_web_view_load_html(view, Utf8FromWide(markup).c_str(), "about:blank");
}

void BrowserClose() {
    WebKitWebView* view = gShellState.controller ? WEBKIT_WEB_VIEW(gShellState.controller) : nullptr;
    if (!view) return;
    // Nothing that happens while the view goes away is news to the core.
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &gHandlerTag);
    if (gContentManager) {
        g_signal_handlers_disconnect_matched(gContentManager, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             &gHandlerTag);
    }
    gtk_widget_destroy(GTK_WIDGET(view));
}

// Keys reach the GTK window before the page (see window_gtk.cpp), so the window's handler serves both.
void BrowserRegisterAcceleratorKeyHandler() {}

void BrowserDisableDefaultFeatures() {
    WebKitWebView* view = WebView();
    if (!view) return;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Every window.open must reach the policy, not only those a click allows.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), &gHandlerTag);
}

void BrowserAddScriptToExecuteOnDocumentCreated(const std::wstring& script) {
    if (gContentManager) AddUserScript(Utf8FromWide(script));
}

void BrowserRegisterNewWindowHandler() {
    if (WebKitWebView* view = WebView()) g_signal_connect(view, "create", G_CALLBACK(OnCreate), &gHandlerTag);
}

void BrowserRegisterNavigationStartingHandler() {
    if (WebKitWebView* view = WebView()) {
        g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &gHandlerTag);
    }
}

void BrowserRegisterNavigationCompletedHandler() {
    WebKitWebView* view = WebView();
    if (!view) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &gHandlerTag);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &gHandlerTag);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), &gHandlerTag);
}

void BrowserRegisterWebMessageHandler() {
    if (!gContentManager) return;
    const std::string signal = std::string("script-message-received::") + kMessageHandlerName;
    g_signal_connect(gContentManager, signal.c_str(), G_CALLBACK(OnScriptMessage), &gHandlerTag);
}

void BrowserRegisterProcessFailedHandler() {
    if (WebKitWebView* view = WebView()) {
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), &gHandlerTag);
    }
}

void ShowStartupFailure(const std::wstring& text) {
    GtkWindow* owner = gShellState.mainWindow ? GTK_WINDOW(gShellState.mainWindow) : nullptr;
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = gtk_message_dialog_new(owner, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                               Utf8FromWide(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8FromWide(kStartupFailureCaption).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
