// What a browser control reports to the core: the up-calls, in plain values and in the core's own vocabulary.
// The backends (browser/control_webview2.cpp with events_webview2.cpp, browser/control_webkitgtk.cpp) call them from
// their engine's events; tests/fakes/ calls them as a test would. Each is defined where its decision lives:
//   OnBrowserCreated, OnBrowserStarted, OnBrowserStartFailed, OnProcessFailed   browser/browser_lifecycle.cpp
//   OnBrowserShutDown                                                          app/close_sequence.cpp
//   OnNavigationStarting, OnNavigationCommitted, OnNavigationCompleted,
//   OnIgnoredNavigationEnded, OnLoadProgress, OnLoadWatchElapsed,
//   OnPageStorageSettled                                                       browser/navigation_tracker.cpp
//   OnNewWindowRequested, OnDownloadStarting, OnPrintRequested                 browser/navigation_policy.cpp
//   OnTopDocumentCommitted, AdmitPageMessage, HandleWebMessage,
//   OnWebMessagesDropped                                                       browser/page_bridge.cpp
//   OnScriptDialogOpening, OnScriptDialogClosed                                browser/script_dialogs.cpp
//   OnDefaultBrowserLaunched                                                   browser/navigation_policy.cpp
// What the page does to the window is the window's to decide, and declared there: its keys, HandleAcceleratorKey
// (window/commands.h), and its own full screen, OnPageFullscreenChanged (window/page_fullscreen.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/web_error_status.h"

// What could not be brought up; each has its own message box.
enum class BrowserStartFailure {
    EngineMissing,  // the engine is not installed (refused at once)
    EngineFailed,   // the engine could not come up
    ControlFailed,  // the control could not be created in the window
};

// The engine's own number for one navigation, the same from its start to its end (through redirects); 0 where the
// engine numbers nothing (then the core tells navigations apart by their order).
using NavigationId = std::uint64_t;
inline constexpr NavigationId kNoNavigationId = 0;

enum class NavigationOutcome {
    Succeeded,
    Failed,
    Cancelled,  // stopped on purpose (our policy, or replaced by a newer navigation), not a failure of the page
};

// Which process went, numbered as the log writes it ("WebView2 process failed: N"). A backend whose engine has a
// kind not listed passes the engine's own number for it.
enum class BrowserProcessFailure : std::int32_t {
    BrowserProcessExited = 0,  // the whole control is gone for good
    PageProcessExited = 1,     // the process that ran the page exited
    PageUnresponsive = 2,      // the page's process hangs
    FrameProcessExited = 3,    // the process of one frame exited; the page lives on
    UtilityProcessExited = 4,  // helper processes (utility, sandbox helper, GPU, plug-ins): the engine brings them back
    SandboxHelperProcessExited = 5,
    GpuProcessExited = 6,
    PluginProcessExited = 7,
    PluginBrokerProcessExited = 8,
    Unknown = 9,
};

// How a navigation came about.
enum class NavigationKind {
    New,            // a link, a script, an address
    BackOrForward,  // a step through the session history (mouse buttons, keys, history.back())
    Reload,
};

// Whether the player's own click or key set a navigation off, as far as the engine tells.
enum class NavigationGesture {
    Unknown,  // the engine does not say
    User,
    None,  // a script, a redirect, or a frame loading on its own
};

// The control exists in the main window and can be placed; handlers and scripts come next.
void OnBrowserCreated();
// The control is set up (settings, page script, event handlers): the first document can load.
void OnBrowserStarted();
// `failedStep` names the step in the engine's own words, as the log writes it ("<step> failed: <code>").
void OnBrowserStartFailed(BrowserStartFailure failure, const std::wstring& failedStep, std::int32_t code);
// The engine that BrowserShutDown let go has ended: what the page stored is on disk.
void OnBrowserShutDown();

// A navigation of the top document (or, for an engine that cannot tell, of any frame) is about to start; true when
// it must be cancelled. `uri` is absent when the control gave none.
bool OnNavigationStarting(NavigationId id, const std::optional<std::wstring>& uri,
                          NavigationKind kind = NavigationKind::New,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// The top document's response is in and the document is committed: `httpStatusCode` its HTTP status, 0 when it did
// not come over HTTP. For engines that tell this before the load completes.
void OnNavigationCommitted(NavigationId id, std::int32_t httpStatusCode);
// Signs of life of the top document's load, as far as the engine tells them.
enum class LoadProgress {
    Responded,         // the response's headers are in (the document is committed)
    Received,          // more of the document arrived
    DocumentReceived,  // the whole document is in, or the engine tells nothing more of its arrival
};
void OnLoadProgress(NavigationId id, LoadProgress progress);
// The bound started by BrowserStartLoadWatch has passed.
void OnLoadWatchElapsed();
// A navigation of the top document ended. `webErrorStatus` is 0 on success; `httpStatusCode` the status of the top
// document's HTTP response, 0 when there was none or the control does not tell.
void OnNavigationCompleted(NavigationId id, NavigationOutcome outcome, std::int32_t webErrorStatus,
                           std::int32_t httpStatusCode = 0);
// For an engine that reports nothing more of a navigation it was told to cancel: called once for each such
// navigation, in the order they were cancelled, once the engine's handler has returned.
void OnIgnoredNavigationEnded();
// The promise BrowserAwaitPageStorage asked for has settled (or the page could not answer: its document went).
void OnPageStorageSettled();
// A page asked for a new window; the backend never opens one itself.
void OnNewWindowRequested(const std::optional<std::wstring>& uri,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// A download is about to start, whatever started it (an attachment, a link with a download attribute); true when it
// must be cancelled before anything is written.
bool OnDownloadStarting();
// The page asked to print; true when no print dialog may open.
bool OnPrintRequested();
void OnProcessFailed(BrowserProcessFailure failure);
// A new top document has replaced the old one (its content starts loading): its messages may come next.
void OnTopDocumentCommitted();
// A message of the top document has reached the backend, `jsonLength` UTF-16 code units of JSON text (bounded
// measures may stop one past kMaxPageMessageLength); true when it may be read. Asked for every message before the
// backend copies, converts or parses it: the core keeps the length bound and the budget of the page's messages
// (browser/page_bridge.h), logs what it refuses, and tells the backend while the budget is spent
// (BrowserRefusePageMessagesFor).
[[nodiscard]] bool AdmitPageMessage(std::size_t jsonLength);
// A message the top document posted (frames never reach the host), once admitted. `json` is the message as JSON
// text, `text` the message as a string; either is absent when the control gives none.
void HandleWebMessage(const std::optional<std::wstring>& json, const std::optional<std::wstring>& text);
// Why page messages were dropped unread.
enum class WebMessageDrop {
    TooLong,     // longer than kMaxPageMessageLength
    OverBudget,  // past kPageMessageBudgetPerSecond in its window
};
// `count` messages of the top document were dropped unread before they reached the host (a backend that refuses
// them earlier, while told to by BrowserRefusePageMessagesFor or by the length bound); a backend may gather drops
// and report them together.
void OnWebMessagesDropped(WebMessageDrop reason, std::int64_t count);
