// Where the game page may go: its own origin over http, allowed hosts over https; never a new window, a download or
// a print dialog.
#pragma once

#include <string>

bool IsUrlAllowed(const std::wstring& url);
// OnNavigationStarting, OnNewWindowRequested, OnDownloadStarting and OnPrintRequested, which carry the policy out,
// are declared with the browser's events in browser/browser_events.h.
