// The platform's up-calls: everything a platform file reports to the core, grouped by who reports it, each group
// under the file that defines it. Plain values in the core's own words; the platform decides nothing with them. The
// down-calls are platform/window_calls.h (the window), platform/browser_calls.h (the control) and
// platform/timer_calls.h (the timers); tests/fakes/ calls these as a test would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/rect.h"
#include "base/shell_state.h"
#include "base/web_error_status.h"
#include "platform/timer_calls.h"

// ==== From the main window (window/window_win32.cpp, window/window_gtk.cpp) ====

// The only keys the client gives a meaning; the platform maps its own key codes onto these. AltEnter is Alt with
// Enter (either Enter key), nothing else held: full screen as F11, as Windows games take it.
enum class Key { Other, Escape, F10, F11, AltEnter };
enum class KeyTransition { Down, Up };
// What a key or a menu item of the window asks for.
enum class WindowCommand { None, ToggleOrientation, ToggleFullscreen };

// window/commands.cpp
// A key-down that reached the window itself; true when it was used.
bool HandleWindowKey(Key key);
void RunWindowCommand(WindowCommand command);

// window/window_events.cpp
enum class WindowState { Minimized, Shown };
// The main window became the active window or took the keyboard focus (after Alt+Tab, a message box, a second
// start bringing it forward): the page takes the keys.
void OnWindowActivated();
// Minimised, or shown again (restored or maximised). Repeats of the same state are ignored.
void OnWindowStateChanged(WindowState state);
// Another window covers this one wholly, or a part of it shows again. A covered page is hidden as when minimised
// and shown again uncovered. Repeats of the same cover are ignored.
void OnWindowCoverChanged(WindowCover cover);
// The window is a normal window again after full screen or a maximise, its place settled: the shape asked for
// meanwhile is applied.
void OnWindowNormal();
// The main window's position on the screen changed.
void OnWindowMoved();
// The window's DPI changed (it moved to a monitor of another DPI, or its monitor's DPI changed). `suggestedOuter`
// is where the system would put it; `frameAtNewDpi` the outer rectangle of an empty client area at the origin for
// the new DPI. Game sizes are physical pixels: the client area keeps its size and only the frame follows the DPI.
void OnWindowDpiChanged(const Rect& suggestedOuter, const Rect& frameAtNewDpi);
// A second start of the client asks this window to come forward; false when the window is closing, and the new
// start should wait for this one to end instead.
bool TakesSecondStart();
// How the window comes forward for a second start, given how it is now.
enum class SecondStartShow {
    AsItIs,    // a normal or full-screen window only comes forward
    Restored,  // a minimised one comes back as it was before (maximised again, if it was)
    Normal,    // a maximised one returns to its normal placement
};
SecondStartShow ShowForSecondStart(bool isMinimised, bool isMaximised);

// window/geometry.cpp
// Fits the browser area into the current client area; the platform calls it on every size change.
void FitBrowserToWindow();

// window/window_placement.cpp
// At start, once the window shows with its frame: the saved placement when it is usable (and the program places the
// window), else the window as created, kept inside its work area.
void PlaceWindowAtStart();

// browser/navigation_policy.cpp
// The player pressed a button or key on the main window (a window's up-call, reported once per press): the page
// may open the player's browser once more. However many links a click's handler opens, one reaches the desktop.
void OnPlayerGesture();

// browser/browser_lifecycle.cpp
// The main window is going away: the control closes first.
void CloseBrowser();

// app/close_sequence.cpp
// The player, the window manager, the session or a signal asked the window to close.
void OnCloseRequested();
// The session asks whether it may end (Windows: WM_QUERYENDSESSION, answered yes at once). Nothing closes yet: the
// answer comes next, as a close request when the session ends, or as OnSessionEndCancelled.
void OnSessionEndQueried();
// The session goes on after all (another program refused, the player cancelled): the player gets the game back.
void OnSessionEndCancelled();

// ==== From the timers the core starts (platform/timer_calls.h: base/timers_gtk.cpp, base/timers_win32.cpp) ====

// app/timer_events.cpp
// `timer` is due; its owner hears it.
void OnTimerElapsed(CoreTimer timer);

// ==== From the system (the network, the desktop's browser, the desktop's scale) ====

// window/desktop_scale.cpp
// The font DPI of an unscaled desktop; a desktop at 200 % sets twice this.
constexpr double kUnscaledDpi = 96.0;
// The fewest logical pixels the screen's shorter side keeps at the scale chosen: a scale larger than that leaves no
// room for a game (GDK_SCALE=1000 gave the page a 1x1 viewport).
constexpr int kMinScaledScreenSide = 320;
// What the window system says about the desktop before the window exists.
struct DesktopScaleFacts {
    // The player (GDK_SCALE) or the desktop's settings daemon named a window scale: it stands as given, within
    // what the screen holds.
    bool isScaleNamed = false;
    int windowScale = 1;  // the scale windows get now, as named (GDK takes GDK_SCALE=-1 as it stands)
    double fontDpi = kUnscaledDpi;
    int screenShortSide = 0;  // the screen's shorter side in physical pixels; 0 when unknown
};
// The window scale to take and the font DPI that goes with it: the page is then drawn at the desktop's scale
// (devicePixelRatio = windowScale) instead of being zoomed by the font DPI at one pixel per CSS pixel.
struct DesktopScale {
    int windowScale = 1;
    double fontDpi = kUnscaledDpi;
    bool operator==(const DesktopScale&) const = default;
};
// Asked before the window exists (window/desktop_scale_gtk.cpp). Absent when nothing is to change: a named scale, a
// window already scaled, or a font DPI that is not a whole multiple (2 or more) of kUnscaledDpi (150 % stays a
// zoom: there is no integer scale for it). A scale below 1, or one (window scale and font DPI's zoom together)
// past what the screen holds at kMinScaledScreenSide, is brought within it; the start's first lines say so.
std::optional<DesktopScale> ChooseDesktopScale(const DesktopScaleFacts& facts);

// browser/failure_page.cpp
// The system reports the network is back (GNetworkMonitor on Linux, address changes on Windows): a failure page
// waiting for its retry loads the game at once, and the waits start again from the first.
void OnNetworkAvailable();
// The connection asked for by TryServerConnection: made (and closed again), or refused, unreachable, unresolved or
// out of time.
enum class ServerConnection { Connected, Failed };
void OnServerConnectionTried(ServerConnection result);

// browser/navigation_policy.cpp
enum class LaunchResult { Launched, Failed };
// The launch asked for by OpenInDefaultBrowser has run.
void OnDefaultBrowserLaunched(LaunchResult result);

// ==== From the browser control (browser/control_webview2.cpp with events_webview2.cpp, browser/control_webkitgtk.cpp
// with events_webkitgtk.cpp) ====

// browser/browser_lifecycle.cpp
// Which stage of the start failed. With the engine's failure code the core tells the cause (browser/start_failure.h),
// and the stage's own message stands for a code that names none.
enum class BrowserStartFailure {
    EngineRefused,  // the engine's start was refused at once (no runtime, no loader, a data folder it cannot use)
    EngineFailed,   // the engine could not come up
    ControlFailed,  // the control could not be created in the window
    SessionEnding,  // the engine refuses to start while the session ends: it goes on, or ends, next
    SystemEngineFailed,  // the system's own engine (WebKitGTK) did not come up: no runtime of ours to repair
};
// The control exists in the main window and can be placed; handlers and scripts come next.
void OnBrowserCreated();
// The control is set up (settings, page script, event handlers): the first document can load.
void OnBrowserStarted();
// `failedStep` names the step in the engine's own words, as the log writes it ("<step> failed: <code>").
void OnBrowserStartFailed(BrowserStartFailure failure, const std::wstring& failedStep, std::int32_t code);
// Which process went, numbered as the log writes it on the line after "WebView2 process failed" ("Failed process
// kind: N"). A backend whose engine has a kind not listed passes the engine's own number for it.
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
// A process of the control's went (numbered as the log writes it).
void OnProcessFailed(BrowserProcessFailure failure);
// The engine ended the page's process for passing its memory limit (BrowserStartOptions::memoryLimitMiB); its
// OnProcessFailed follows (browser/browser_memory.cpp).
void OnProcessOverMemoryLimit();
// Whether a start-up stage that completes now may go on: not once the window is closing or gone (the backend then
// closes whatever the stage gave it).
bool MayBrowserStartContinue();

// browser/page_hang.cpp
// Whether the page's process answers, from an engine that says when it stops and when it answers again (WebKitGTK's
// is-web-process-responsive). An engine that only repeats a report while the page hangs (WebView2) reports each one
// as OnProcessFailed(BrowserProcessFailure::PageUnresponsive).
enum class PageResponsiveness { Answering, NotAnswering };
void OnPageResponsivenessChanged(PageResponsiveness responsiveness);

// app/close_sequence.cpp
// The engine that BrowserShutDown let go has ended: what the page stored is on disk.
void OnBrowserShutDown();

// browser/navigation_tracker.cpp
// The engine's own number for one navigation, the same from its start to its end (through redirects); 0 where the
// engine numbers nothing (then the core tells navigations apart by their order).
using NavigationId = std::uint64_t;
inline constexpr NavigationId kNoNavigationId = 0;

enum class NavigationOutcome {
    Succeeded,
    Failed,
    Cancelled,  // stopped on purpose (our policy, or replaced by a newer navigation), not a failure of the page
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
// A navigation of the top document (or, for an engine that cannot tell, of any frame) is about to start; true when
// it must be cancelled. `uri` is absent when the control gave none.
bool OnNavigationStarting(NavigationId id, const std::optional<std::wstring>& uri,
                          NavigationKind kind = NavigationKind::New,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// Whether the top document's response brought a document of its own (an operator's error page does; an empty 502
// from a proxy does not), as far as the engine tells.
enum class AnswerDocument {
    Present,
    Absent,
    Unknown,  // the length was not given beforehand (a chunked body): the backend tells once the body is in
};
// The top document's HTTP answer: its status (0 when it did not come over HTTP or the control does not tell), whether
// it carried a document, and its Retry-After header as the server wrote it.
struct HttpAnswer {
    HttpAnswer(std::int32_t statusCode = 0, AnswerDocument answerDocument = AnswerDocument::Present,
               std::optional<std::wstring> retryAfterHeader = std::nullopt)
        : status(statusCode), document(answerDocument), retryAfter(std::move(retryAfterHeader)) {}
    std::int32_t status;
    AnswerDocument document;
    std::optional<std::wstring> retryAfter;
};
// The top document's response is in and the document is committed. For engines that tell this before the load
// completes. True when the core must hear whether the body held anything (OnNavigationAnswerBody).
bool OnNavigationCommitted(NavigationId id, const HttpAnswer& answer);
// The body of the answer the core asked about is all in, or broke off (then Absent): whether it held anything.
void OnNavigationAnswerBody(NavigationId id, AnswerDocument document);
// Signs of life of the top document's load, as far as the engine tells them.
enum class LoadProgress {
    Responded,         // the response's headers are in (the document is committed)
    Received,          // more of the document arrived
    DocumentReceived,  // the whole document is in, or the engine tells nothing more of its arrival
};
void OnLoadProgress(NavigationId id, LoadProgress progress);
// A navigation of the top document ended. `webErrorStatus` is 0 on success; `answer` the top document's HTTP answer
// (status 0 when there was none or the control does not tell).
void OnNavigationCompleted(NavigationId id, NavigationOutcome outcome, std::int32_t webErrorStatus,
                           const HttpAnswer& answer = {});
// For an engine that reports nothing more of a navigation it was told to cancel: called once for each such
// navigation, in the order they were cancelled, once the engine's handler has returned.
void OnIgnoredNavigationEnded();
// The promise BrowserAwaitPageStorage asked for has settled (or the page could not answer: its document went).
void OnPageStorageSettled();

// browser/navigation_policy.cpp
// A page asked for a new window; the backend never opens one itself.
void OnNewWindowRequested(const std::optional<std::wstring>& uri,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// A download is about to start, whatever started it (an attachment, a link with a download attribute); true when it
// must be cancelled before anything is written.
bool OnDownloadStarting();
// The page asked to print; true when no print dialog may open.
bool OnPrintRequested();

// browser/page_bridge.cpp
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

// browser/script_dialogs.cpp
enum class ScriptDialogKind { Alert, Confirm, Prompt, BeforeUnload };
enum class ScriptDialogAnswer {
    Accept,     // answered with OK at once (leaving the page while the window closes)
    Dismiss,    // answered at once without showing: cancel for confirm, prompt and leaving, nothing for an alert
    AskPlayer,  // shown to the player; the backend reports OnScriptDialogClosed once it is answered
};
// A page opened a script dialog: what the backend does with it.
ScriptDialogAnswer OnScriptDialogOpening(ScriptDialogKind kind);
// What a page's dialog may show, as browsers cut it (Chromium's own dialogs keep a few thousand characters, and on
// Linux 32 lines of them): laying out a page's whole text took the host's main thread for seconds to minutes (32,768 lines,
// a 16 MiB line), and no player reads past this. Characters are code points: a surrogate pair is one.
inline constexpr std::size_t kScriptDialogMaxCharacters = 2000;
inline constexpr std::size_t kScriptDialogMaxLines = 32;
// The text the player is shown for a dialog of `kind` whose page gave `pageMessage`: the host's question for
// leaving the page, else the page's text within the bound, ending in an ellipsis where it was cut.
std::wstring ScriptDialogMessage(ScriptDialogKind kind, std::wstring_view pageMessage);
// A page's text within the bound (a prompt's default text): never a surrogate pair cut in half.
std::wstring BoundScriptDialogText(std::wstring_view text);
// The dialog the core let the player see has been answered (or its page went).
void OnScriptDialogClosed();

// window/commands.cpp: the page's keys go through the window's, so F10, F11 and Escape act the same wherever the
// focus is.
// A key pressed while the page has the focus (an up-call of the browser controls); true when the key was used and
// must not reach the page.
bool HandleAcceleratorKey(Key key, KeyTransition transition);

// window/page_fullscreen.cpp: what the page does to the window is the window's to decide.
// The page's own full screen (an element's requestFullscreen), as the control reports it.
enum class PageFullscreen {
    Entered,
    Left,
};
// The control's report of the page's full screen (an up-call of the browser controls).
void OnPageFullscreenChanged(PageFullscreen state);
