// What the browser control reports to the core: the up-calls, in plain values. Each is defined where its decision
// lives (browser/browser_lifecycle.cpp, navigation_policy.cpp, failure_page.cpp, page_bridge.cpp and
// window/commands.cpp); the backends call them from the control's events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "window/commands.h"

// The start-up stages a backend can fail in, each with its own log line and message box.
enum class BrowserStartStage {
    EnvironmentRequest,  // the engine refused at once (not installed)
    Environment,         // the engine could not come up
    ControllerRequest,   // the engine refused at once to create the control in the window
    Controller,          // the control could not be created in the window
};

enum class NavigationOutcome {
    Succeeded,
    Failed,
    Cancelled,  // stopped on purpose (our policy, or replaced by a newer navigation), not a failure of the page
};

// Whose navigation ended: one the core asked for (the game, the failure page, an allowed window's address), or one
// the page started itself. A backend that cannot tell a frame's navigation from the page's reports neither.
enum class NavigationSource {
    Host,
    Page,
};

// The page's own full screen (an element's requestFullscreen), as the control reports it.
enum class PageFullscreen {
    Entered,
    Left,
};

enum class BrowserProcessFailure {
    BrowserProcessExited,  // the whole control is gone for good
    PageProcessExited,     // the process that ran the page exited
    PageUnresponsive,      // the page's process hangs
    FrameProcessExited,    // the process of one frame exited; the page lives on
    OtherProcessExited,    // a helper process (GPU, utility) exited
};

// How a navigation came about.
enum class NavigationKind {
    New,            // a link, a script, an address
    BackOrForward,  // a step through the session history (mouse buttons, keys, history.back())
    Reload,
};

// Whether the player's own click or key set a navigation off, as far as the engine tells.
enum class NavigationGesture {
    Unknown,  // the engine does not say (WebView2 reports top-level navigations only)
    User,
    None,  // a script, a redirect, or a frame loading on its own
};

// The control exists in the main window and can be placed; handlers and scripts come next.
void OnBrowserCreated();
// The control is set up (settings, page script, event handlers): the first document can load.
void OnBrowserStarted();
void OnBrowserStartFailed(BrowserStartStage stage, std::int32_t code);

// A navigation is about to start; true when it must be cancelled. `uri` is absent when the control gave none.
bool OnNavigationStarting(const std::optional<std::wstring>& uri, NavigationKind kind = NavigationKind::New,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// A page asked for a new window; the backend never opens one itself.
void OnNewWindowRequested(const std::optional<std::wstring>& uri,
                          NavigationGesture gesture = NavigationGesture::Unknown);
// A navigation of the top document ended. `webErrorStatus` is the control's web error status number (0 on success);
// `httpStatusCode` the status of the top-level document's HTTP response, 0 when there was none or the control does
// not tell.
void OnNavigationCompleted(NavigationOutcome outcome, std::int32_t webErrorStatus,
                           NavigationSource source = NavigationSource::Host, std::int32_t httpStatusCode = 0);
// A download is about to start, whatever started it (an attachment, a link with a download attribute); true when it
// must be cancelled before anything is written.
bool OnDownloadStarting();
// The page asked to print; true when no print dialog may open.
bool OnPrintRequested();
void OnPageFullscreenChanged(PageFullscreen state);
// `kindCode` is the control's own number for the kind, as the log writes it (WebView2's process-failed kind; the
// Linux build gives WebView2's number for the same kind).
void OnProcessFailed(BrowserProcessFailure failure, std::int32_t kindCode);
// A message the top document posted (frames never reach the host). `json` is the message as JSON text, `text` the
// message as a string; either is absent when the control gives none.
void HandleWebMessage(const std::optional<std::wstring>& json, const std::optional<std::wstring>& text);
// A key pressed while the page has the focus; true when the key was used and must not reach the page.
bool HandleAcceleratorKey(Key key, KeyTransition transition);
// The page that BrowserUnloadPage let go has finished unloading.
void OnPageUnloaded();
