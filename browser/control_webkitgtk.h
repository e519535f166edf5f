// The WebKitGTK backend's own state, shared by its two files: control_webkitgtk.cpp (start-up, the core's
// down-calls, the engine's shutdown) and events_webkitgtk.cpp (WebKit's signals turned into the core's up-calls).
#pragma once

#include <vector>

#include <webkit2/webkit2.h>

// The host's message handlers. They live in a script world of their own (kBridgeWorld), which only the top
// document's bridge reaches: a frame (same-origin, srcdoc, sandboxed, data:) finds no handler in its
// window.webkit, as WebView2 hears only the top document.
inline constexpr char kMessageHandlerName[] = "kavriHost";
// The bridge's notice that it dropped an oversized message unread (browser/page_bridge_host_webkitgtk.js).
inline constexpr char kDroppedHandlerName[] = "kavriHostDropped";

// One of WebKit's processes that the shutdown waits for: a pidfd, readable once the process has ended.
struct EngineProcess {
    int pidfd = -1;
    guint watch = 0;
};

// An engine started before the window (browser/warm_up_webkitgtk.h): its blank page, which launches WebKit's
// processes, loads; BrowserStart may come meanwhile and then waits for it, so that the core never sees that page.
enum class WarmUp {
    None,           // no engine started early, or its blank page is in
    BlankLoading,   // the blank page is loading
    StartWaiting,   // the blank page is loading and BrowserStart waits for it to connect the core and load the game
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
    WarmUp warmUp = WarmUp::None;
};

inline WebKitState gWebKit;

// Connects the view's, the content manager's and the context's signals (events_webkitgtk.cpp), in the order the
// first document relies on.
void ConnectSignals(WebKitWebView* view);
