// Where the game page may go: its own origin over http, allowed hosts over https; never a new window.
#pragma once

#include <string>

bool IsUrlAllowed(const std::wstring& url);
// OnNavigationStarting and OnNewWindowRequested, which carry the policy out, are declared with the browser's
// events in browser/browser_events.h.
