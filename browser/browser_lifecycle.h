// Bringing the browser control up, at start and again after its browser process died, and closing it.
#pragma once

extern const wchar_t kRuntimeNotFoundMessage[];
extern const wchar_t kEnvironmentFailedMessage[];
extern const wchar_t kControllerFailedMessage[];
extern const wchar_t kStartupFailureCaption[];
extern const wchar_t kProcessFailedLog[];

// Asks the backend for a control with the profile folder and the page script; what follows arrives through
// OnBrowserCreated, OnBrowserStarted or OnBrowserStartFailed (browser/browser_events.h).
void StartBrowser();
// The main window is going away: the control closes first.
void CloseBrowser();
// The close has let the page go: the control closes and the engine ends in its own orderly way. False when there is
// no engine to wait for; otherwise OnBrowserShutDown follows (browser/browser_events.h), or the close's bound.
bool ShutDownBrowser();
