// Where the game page may go: its own origin over http, allowed hosts over https; never a new window, a download or
// a print dialog.
#pragma once

#include <optional>
#include <string>

#include "platform/events.h"

bool IsUrlAllowed(const std::wstring& url);
// The URL to hand to the player's browser when `url` is an https page on a host of
// Security.ExternalBrowserHosts and nothing in it could be read as more than one argument; absent otherwise.
std::optional<std::wstring> ExternalBrowserUrl(const std::wstring& url);
// What becomes of a navigation that is about to start (the navigation tracker asks, for every navigation but the
// blank page's while the window closes).
enum class NavigationVerdict {
    Go,                // the page goes there
    Refused,           // cancelled; the refusal is logged
    ToPlayersBrowser,  // cancelled; the address goes to the player's browser, and the caller hands it there
};
struct NavigationDecision {
    NavigationVerdict verdict = NavigationVerdict::Refused;
    std::wstring playersBrowserUrl;  // for ToPlayersBrowser: what LaunchPlayersBrowser is given
};
NavigationDecision DecideNavigation(const std::optional<std::wstring>& uri, NavigationKind kind,
                                    NavigationGesture gesture);
// Hands `url` to the player's browser: the press that allowed it is spent.
void LaunchPlayersBrowser(const std::wstring& url);
// The control's other policy questions are its up-calls: OnNewWindowRequested, OnDownloadStarting and
// OnPrintRequested (platform/events.h).
