// The browser control under Linux: one WebKitWebView in the main window. This file starts it (WebKitGTK creates its
// context and view at once, so the start-up completes within BrowserStart, or before the window with the game's
// load already under way: BrowserWarmUp), carries out the core's down-calls and shuts the engine down;
// events_webkitgtk.cpp turns WebKit's signals into the core's up-calls.
//
// Implements every down-call of platform/browser_calls.h, and BrowserWarmUp / BrowserDiscardWarmUp besides (the
// engine and the game's load may start before the window). Leaves out: BrowserNotifyWindowMoved does nothing
// (WebKitGTK places its pop-ups from the toplevel window itself), and WebKit numbers no navigation, so every
// up-call of a navigation carries kNoNavigationId (the core pairs them by their order).
#include "browser/control_webkitgtk.h"

#include <sys/pidfd.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include "base/shell_state.h"
#include "base/text.h"
#include "browser/bridge_scripts_webkitgtk.h"
#include "browser/child_processes_linux.h"
#include "browser/warm_up_webkitgtk.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "window/script_dialog_box_gtk.h"
#include "window/window_gtk.h"

namespace {

// Where the host's half of the bridge expects the host's length bound.
constexpr char kMaxLengthToken[] = "KAVRI_MAX_PAGE_MESSAGE_LENGTH";
constexpr char kCrossingToken[] = "KAVRI_PAGE_MESSAGE_CROSSING_MS";
// Takes the page's full-screen element out of full screen; the element may sit in a frame.
constexpr char kLeaveFullscreenScript[] =
    "(function(){var d=document;if(!(d.fullscreenElement||d.webkitFullscreenElement))return;"
    "(d.exitFullscreen||d.webkitExitFullscreen).call(d);})();";

// Before the page's own scripts, in the top frame only unless `frames` says every frame; `world` empty for the
// page's own world.
void AddUserScript(const std::string& source, const char* world = nullptr,
                   WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(gWebKit.contentManager, script);
    webkit_user_script_unref(script);
}

void ReplaceAll(std::string& text, const char* token, const std::string& value) {
    const std::size_t tokenLength = std::char_traits<char>::length(token);
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, tokenLength, value);
    }
}

// The host's half of the bridge with the host's length bound put in.
std::string HostBridgeScript(const BrowserStartOptions& options) {
    std::string script = kHostBridgeScript;
    ReplaceAll(script, kMaxLengthToken, std::to_string(options.maxPageMessageLength));
    ReplaceAll(script, kCrossingToken, std::to_string(options.pageMessageCrossingMs));
    return script;
}

// The hidden page's promise has settled: its saves are in. The answer comes after the visibility change on the same
// channel, so the page's visibilitychange handlers have begun their saves by then.
void OnHiddenPageSettled(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value) g_object_unref(value);
    if (gWebKit.view) OnPageStorageSettled();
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
// Each look reads the process's whole memory map (some 20 ms of CPU a second between the two processes at 1 s), so
// only the page's process, whose script can grow a gigabyte a second, is looked at every second; the network
// process, which grows with what servers send (at most about 100 MB a second in a gzip bomb), every 5 s.
constexpr double kPageMemoryPollSeconds = 1.0;
constexpr double kNetworkMemoryPollSeconds = 5.0;

WebKitMemoryPressureSettings* MemorySettings(std::int32_t limitMiB, double pollSeconds) {
    if (limitMiB <= 0) return nullptr;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(limitMiB));
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, pollSeconds);
    return settings;
}

// Website data (cookies, local storage, IndexedDB) lives in the profile folder; with none, nothing is kept.
WebKitWebContext* CreateContext(const std::string& folder, std::int32_t memoryLimitMiB) {
    WebKitMemoryPressureSettings* network = MemorySettings(memoryLimitMiB, kNetworkMemoryPollSeconds);
    // Read by the network processes started after this call.
    if (network) {
        webkit_website_data_manager_set_memory_pressure_settings(network);
        webkit_memory_pressure_settings_free(network);
    }
    WebKitMemoryPressureSettings* memory = MemorySettings(memoryLimitMiB, kPageMemoryPollSeconds);
    WebKitWebsiteDataManager* manager = nullptr;
    if (folder.empty()) {
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string cache = folder + "/Cache";
        manager = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    }
    if (!folder.empty()) {
        // Cookies live in memory unless told otherwise; game saves must survive a restart. Told before the context
        // exists, this launches the network process, which then starts while the context is made.
        const std::string cookies = folder + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                                manager, "memory-pressure-settings", memory, nullptr));
    g_object_unref(manager);
    if (memory) webkit_memory_pressure_settings_free(memory);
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

// The context, the content manager with the bridge and the page script, and the view, unparented; the view holds
// its settings before it has a web process.
void CreateEngine(const BrowserStartOptions& options) {
    gWebKit.context = CreateContext(Utf8FromWide(options.profileFolder), options.memoryLimitMiB);
    gWebKit.contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(gWebKit.contentManager, kMessageHandlerName,
                                                                            kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler_in_world(gWebKit.contentManager, kDroppedHandlerName,
                                                                          kBridgeWorld);
    AddUserScript(HostBridgeScript(options), kBridgeWorld);
    AddUserScript(kPageBridgeScript);
    AddUserScript(kMp3GaplessScript);
    AddUserScript(kMediaLoopScript);
    AddUserScript(Utf8FromWide(options.documentScript), nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    AddUserScript(Utf8FromWide(options.pageScript));
    // Quirk (WebKitGTK): WebKit's default lets only muted media start without a gesture it can trace, and it loses the
    // gesture across a decode or a fetch; Chromium (and so WebView2) lets a page play with sound once the player has
    // interacted with it. Games start their music after such work, so media may play without restriction.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", gWebKit.context,
                                                "user-content-manager", gWebKit.contentManager,
                                                "website-policies", policies, nullptr));
    g_object_unref(policies);
    gWebKit.view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    SetBackground(gWebKit.view, options.backgroundColor);
    ApplySettings(gWebKit.view, options.rendering);
}

// The request for the document at `uri`. WebKit's network cache keeps a permanent redirect and follows it without
// asking the server again, also for webkit_web_view_load_uri; a request that says no-cache makes it ask. Only this
// request says so: the page's own resources keep their cache.
void LoadDocument(const std::string& uri, DocumentSource source) {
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

// The early load's first navigation decision, while the core does not hear the view: a second start must ask
// nothing of the game's server.
gboolean OnEarlyDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (gWebKit.earlyLoad != EarlyLoad::Loading || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    gWebKit.heldDecision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    gWebKit.earlyLoad = EarlyLoad::Held;
    return TRUE;
}

void RefuseHeldDecision() {
    if (!gWebKit.heldDecision) return;
    webkit_policy_decision_ignore(gWebKit.heldDecision);
    g_clear_object(&gWebKit.heldDecision);
}

void OnEarlyProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);

void StopHearingEarlyLoad() {
    g_signal_handlers_disconnect_by_func(gWebKit.view, reinterpret_cast<gpointer>(OnEarlyDecidePolicy), &gWebKit);
    g_signal_handlers_disconnect_by_func(gWebKit.view, reinterpret_cast<gpointer>(OnEarlyProcessTerminated),
                                         &gWebKit);
}

// The early load's web process ended before the core heard the view: that load is gone, and the core's
// navigation starts a new one.
void OnEarlyProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    StopHearingEarlyLoad();
    RefuseHeldDecision();
    gWebKit.earlyLoad = EarlyLoad::None;
}

gboolean OnHeldDecisionReplay(gpointer) {
    gWebKit.heldDecisionReplay = 0;
    WebKitPolicyDecision* decision = std::exchange(gWebKit.heldDecision, nullptr);
    if (decision && gWebKit.view) DecideHeldNavigation(decision);
    if (decision) g_object_unref(decision);
    return G_SOURCE_REMOVE;
}

// The core's navigation to `uri` (empty for anything else: markup, a cached load) meets the early load: the same
// request takes it over, and a decision it holds is answered once this down-call has returned, as any decision
// comes from the main loop; another request ends it first. True when taken over.
bool TakeEarlyLoad(const std::string& uri) {
    if (gWebKit.earlyLoad == EarlyLoad::None) return false;
    StopHearingEarlyLoad();
    const bool isSame = !uri.empty() && uri == gWebKit.earlyLoadUri;
    if (gWebKit.earlyLoad == EarlyLoad::Held) {
        if (isSame) {
            gWebKit.heldDecisionReplay = g_idle_add(OnHeldDecisionReplay, nullptr);
        } else {
            RefuseHeldDecision();
        }
    } else if (!isSame) {
        webkit_web_view_stop_loading(gWebKit.view);
    }
    gWebKit.earlyLoad = EarlyLoad::None;
    return isSame;
}

}  // namespace

void BrowserWarmUp(const BrowserStartOptions& options, const std::optional<std::wstring>& gameAddress) {
    if (gWebKit.view) return;
    CreateEngine(options);
    if (!gameAddress) return;
    g_signal_connect(gWebKit.view, "decide-policy", G_CALLBACK(OnEarlyDecidePolicy), &gWebKit);
    g_signal_connect(gWebKit.view, "web-process-terminated", G_CALLBACK(OnEarlyProcessTerminated), &gWebKit);
    gWebKit.earlyLoad = EarlyLoad::Loading;
    gWebKit.earlyLoadUri = Utf8FromWide(*gameAddress);
    LoadDocument(gWebKit.earlyLoadUri, DocumentSource::Network);
}

void BrowserDiscardWarmUp() {
    if (gWebKit.view) TakeEarlyLoad(std::string());
    BrowserClose();
}

// The core hears the view from here on (its handlers come after the early load's own), and the game loads.
void BrowserStart(const BrowserStartOptions& options) {
    if (!gWebKit.view) CreateEngine(options);
    gWebKit.dialogCaption = Utf8FromWide(options.dialogCaption);
    AttachBrowserWidget(GTK_WIDGET(gWebKit.view));
    OnBrowserCreated();
    ConnectSignals(gWebKit.view);
    OnBrowserStarted();
    // The core loaded something else: the early load goes.
    if (gWebKit.view) TakeEarlyLoad(std::string());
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

// Told while the core reads a batch of the bridge's; the bridge hears it in the answer to that batch.
void BrowserRefusePageMessagesFor(int milliseconds) { gWebKit.pageMessagesRefusedForMs = milliseconds; }

void BrowserNavigate(const std::wstring& url, DocumentSource source) {
    if (!gWebKit.view) return;
    const std::string uri = Utf8FromWide(url);
    if (TakeEarlyLoad(source == DocumentSource::Network ? uri : std::string())) return;
    LoadDocument(uri, source);
}

void BrowserStopLoading() {
    if (gWebKit.view) webkit_web_view_stop_loading(gWebKit.view);
}

void BrowserShowMarkup(const std::wstring& markup) {
    if (!gWebKit.view) return;
    TakeEarlyLoad(std::string());
    webkit_web_view_load_html(gWebKit.view, Utf8FromWide(markup).c_str(), Utf8FromWide(kBlankPageUrl).c_str());
}

void BrowserLeavePageFullscreen() {
    if (!gWebKit.view) return;
    webkit_web_view_evaluate_javascript(gWebKit.view, kLeaveFullscreenScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

// The function's promise is awaited by WebKit itself; the page's own world runs it, where the page script is.
bool BrowserAwaitPageStorage() {
    if (!gWebKit.view) return false;
    const std::string body = Utf8FromWide(kPageStorageSettledFunctionBody);
    webkit_web_view_call_async_javascript_function(gWebKit.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   OnHiddenPageSettled, nullptr);
    return true;
}

// The blank page makes the page run beforeunload, pagehide and unload. Destroying the view instead ends the web
// process with none of them.
bool BrowserUnloadPage() {
    if (!gWebKit.view) return false;
    // A page kept in the back/forward cache is put away with pagehide alone and never unloads.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(gWebKit.view), FALSE);
    webkit_web_view_load_uri(gWebKit.view, Utf8FromWide(kBlankPageUrl).c_str());
    return true;
}

// The box's answer (as Cancel) lets the page's script go on and tells the core (events_webkitgtk.cpp).
void BrowserDismissScriptDialog() { CloseScriptBox(); }

// WebKitGTK's view is made and set up within BrowserStart: nothing is waited on.
// The log's name for the engine's start ("WebKitGTK start failed: <code>").
constexpr wchar_t kWebKitStartStep[] = L"WebKitGTK start";

BrowserStartStep BrowserStartWaitingStep() { return {BrowserStartFailure::SystemEngineFailed, kWebKitStartStep}; }

void BrowserClose() {
    if (!gWebKit.view) return;
    CloseScriptBox();
    // Nothing that happens while the view goes away is news to the core.
    g_signal_handlers_disconnect_by_data(gWebKit.view, &gWebKit);
    g_signal_handlers_disconnect_by_data(gWebKit.contentManager, &gWebKit);
    g_signal_handlers_disconnect_by_data(gWebKit.context, &gWebKit);
    if (gWebKit.heldDecisionReplay != 0) g_source_remove(gWebKit.heldDecisionReplay);
    gWebKit.heldDecisionReplay = 0;
    RefuseHeldDecision();
    gWebKit.earlyLoad = EarlyLoad::None;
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

// Quirk (WebKitGTK): WebKit's processes die with the program (they are its children, and the kernel ends them when it
// exits), and then the network process never writes what it still holds: a page's last IndexedDB and local-storage
// writes, cookies. Once the program lets go of its last reference to the view and the context, the network process
// closes its sessions, writes their storage out and ends by itself, as does the web process. So the program lets go
// first and exits only once each of them has ended.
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

// WebKit reports the end as web-process-terminated with TERMINATED_BY_API, which is no failure of the page's; the
// failure page that follows starts a new web process.
void BrowserEndPageProcess() {
    if (gWebKit.view) webkit_web_view_terminate_web_process(gWebKit.view);
}

// By pidfd, so that a process number the system has handed on meanwhile is never hit.
void BrowserEndProcesses() {
    for (EngineProcess& process : gWebKit.endingProcesses) {
        pidfd_send_signal(process.pidfd, SIGKILL, nullptr, 0);
        StopWatching(process);
    }
    gWebKit.endingProcesses.clear();
}
