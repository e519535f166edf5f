// What the core asks of the browser control: the down-calls. Each backend defines them over a state object of its
// own that owns the control's handles (browser/control_webview2.cpp, browser/control_webkitgtk.cpp);
// tests/fakes/ has a recording stand-in. What the control reports back is in browser/browser_events.h.
#pragma once

#include <string>

#include "window/geometry_types.h"

struct BrowserStartOptions {
    std::wstring profileFolder;     // website data of the player; empty when the data folder is unknown
    std::wstring pageScript;        // runs in every top-level document before the page's own scripts
    std::wstring browserArguments;  // switches for an engine that runs a browser process of its own
};

// Brings a control up in the main window. It reports exactly once: OnBrowserCreated and then OnBrowserStarted, or
// OnBrowserStartFailed with the stage that failed; either may come before this call returns.
void BrowserStart(const BrowserStartOptions& options);
void BrowserNavigate(const std::wstring& url);
// Shows a whole page of markup as the current document.
void BrowserShowMarkup(const std::wstring& markup);
// The page's rectangle in the main window's client area.
void BrowserSetBounds(const Rect& bounds);
// Takes the page's own full-screen element out of full screen (the player left the client's full screen).
void BrowserLeavePageFullscreen();
// Closes the control and lets go of everything it held; nothing is reported afterwards.
void BrowserClose();
