// Where the game page may go: its own origin over http, allowed hosts over https; never a new window, a download or
// a print dialog.
#pragma once

#include <optional>
#include <string>

bool IsUrlAllowed(const std::wstring& url);
// The URL to hand to the player's browser when `url` is an https page on a host of
// Security.ExternalBrowserHosts and nothing in it could be read as more than one argument; absent otherwise.
std::optional<std::wstring> ExternalBrowserUrl(const std::wstring& url);
// OnNavigationStarting, OnNewWindowRequested, OnDownloadStarting and OnPrintRequested, which carry the policy out,
// are declared with the browser's events in browser/browser_events.h.
