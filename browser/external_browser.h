// The player's own browser, for the few pages an operator names (payment, support, community).
// Each platform defines the launch (browser/external_browser_win32.cpp, browser/external_browser_gtk.cpp);
// tests/fakes/ records it. The outcome comes back through OnDefaultBrowserLaunched (browser/navigation_policy.cpp),
// once the launch has run: on Windows from the message loop, after the WebView2 handler that asked has returned.
#pragma once

#include "platform/events.h"

#include <string>

// Hands `url` to the desktop's default handler. The core passes only https URLs it has checked.
void OpenInDefaultBrowser(const std::wstring& url);
