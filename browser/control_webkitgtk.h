// The WebKitGTK backend's own state, shared by its two files: control_webkitgtk.cpp (start-up, the core's
// down-calls, the engine's shutdown) and events_webkitgtk.cpp (WebKit's signals turned into the core's up-calls).
#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

// The host's message handlers. They live in a script world of their own (kBridgeWorld), which only the top
// document's bridge reaches: a frame (same-origin, srcdoc, sandboxed, data:) finds no handler in its
// window.webkit, as WebView2 hears only the top document. The page's messages come with a reply: how long the core
// refuses them (browser/page_bridge_host_webkitgtk.js).
inline constexpr char kMessageHandlerName[] = "kavriHost";
// The bridge's count of the messages it dropped unread (browser/page_bridge_host_webkitgtk.js).
inline constexpr char kDroppedHandlerName[] = "kavriHostDropped";

// One of WebKit's processes that the shutdown waits for: a pidfd, readable once the process has ended.
struct EngineProcess {
    int pidfd = -1;
    guint watch = 0;
};

// The game's load started with the engine, before the window (browser/warm_up_webkitgtk.h), until the core's own
// first navigation takes it over (or replaces it).
enum class EarlyLoad {
    None,     // no early load, or the core has it
    Loading,  // under way; its first navigation decision has not come
    Held,     // its first navigation decision came before the core could answer it, and waits (heldDecision)
};

struct WebKitState {
    // One reference each, from the start until the control closes.
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebView* view = nullptr;
    // WebKit follows every load-failed with load-changed FINISHED; that one is no success.
    bool lastLoadFailed = false;
    // The core asked whether the committed answer's body held anything (its length was not given); whether the main
    // resource has all come in yet.
    bool isAnswerBodyWanted = false;
    bool isMainResourceIn = false;
    // From BrowserShutDown until each of the engine's processes has ended.
    std::vector<EngineProcess> endingProcesses;
    EarlyLoad earlyLoad = EarlyLoad::None;
    std::string earlyLoadUri;
    WebKitPolicyDecision* heldDecision = nullptr;  // one reference while held
    guint heldDecisionReplay = 0;                  // the idle source that hands the held decision to the core
    // While a batch of the page's messages is read: the core's last BrowserRefusePageMessagesFor (0: none), the
    // bridge's answer.
    int pageMessagesRefusedForMs = 0;
    // The page's dialog the player is being asked in the host's box: one reference, from WebKit's script-dialog
    // until the box is answered (the page waits on it meanwhile).
    WebKitScriptDialog* dialog = nullptr;
    // The box's title: the game's (UTF-8).
    std::string dialogCaption;
};

inline WebKitState gWebKit;

// Connects the view's, the content manager's and the context's signals (events_webkitgtk.cpp), in the order the
// first document relies on.
void ConnectSignals(WebKitWebView* view);
// A navigation decision that came before the core heard the view, answered now as the core's handler answers it.
void DecideHeldNavigation(WebKitPolicyDecision* decision);
