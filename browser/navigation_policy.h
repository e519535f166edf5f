// Where the game page may go: its own origin over http, allowed hosts over https; never a new window, a download or
// a print dialog.
#pragma once

#include <optional>
#include <string>

#include "browser/browser_events.h"

bool IsUrlAllowed(const std::wstring& url);
// The URL to hand to the player's browser when `url` is an https page on a host of
// Security.ExternalBrowserHosts and nothing in it could be read as more than one argument; absent otherwise.
std::optional<std::wstring> ExternalBrowserUrl(const std::wstring& url);
// Whether a navigation that is about to start must be cancelled (the navigation tracker asks, for every navigation
// but the blank page's while the window closes). Refusals are logged.
bool IsNavigationRefused(const std::optional<std::wstring>& uri, NavigationKind kind, NavigationGesture gesture);
// The player pressed a button or key on the main window (a window's up-call, reported once per press): the page
// may open the player's browser once more. However many links a click's handler opens, one reaches the desktop.
void OnPlayerGesture();
// The control's other policy questions are its up-calls: OnNewWindowRequested, OnDownloadStarting and
// OnPrintRequested (browser/browser_events.h).
