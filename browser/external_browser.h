// The player's own browser, for the few pages an operator names (payment, support, community).
// Each platform defines the launch (browser/external_browser_win32.cpp, browser/external_browser_gtk.cpp);
// tests/fakes/ records it.
#pragma once

#include <string>

enum class LaunchResult { Launched, Failed };

// Hands `url` to the desktop's default handler. The core passes only https URLs it has checked.
LaunchResult OpenInDefaultBrowser(const std::wstring& url);
