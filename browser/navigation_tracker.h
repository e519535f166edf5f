// Which navigation is whose, decided once for every engine: the host's own loads (the game, the failure page, an
// allowed window's address) and the page's; while the window closes, only the blank page that unloads the page.
// The engines' events arrive through the up-calls of platform/events.h (OnNavigationStarting,
// OnNavigationCommitted, OnNavigationCompleted, OnIgnoredNavigationEnded); the policy (browser/navigation_policy.cpp)
// and the failure page's judgement (browser/failure_page.cpp) are asked from here.
#pragma once

#include <string>

#include "platform/browser_calls.h"


// A load of the host's that shows no sign of life for this long is stopped and fails as a timeout
// (kWebErrorTimeout): from its start to its response, and between signs of its document arriving after that.
// A slow load that keeps arriving is never cut.
inline constexpr int kLoadFirstResponseBoundMs = 30000;
inline constexpr int kLoadProgressBoundMs = 30000;
// For the tests' speed only: KAVRI_TEST_LOAD_BOUND_MS may shorten both bounds (never lengthen them).
inline constexpr char kLoadBoundTestVariable[] = "KAVRI_TEST_LOAD_BOUND_MS";

// The host's own loads: the next navigation to start is theirs.
void NavigateHostTo(const std::wstring& url, DocumentSource source = DocumentSource::CacheAllowed);
void ShowHostMarkup(const std::wstring& markup);
// What the close does once the page it let go has unloaded (or has nothing left to unload).
using PageUnloadedHook = void (*)();
// The window closes: the page is hidden, its saves begun meanwhile finish (browser/storage_settle.h), then it is let
// go; from now on only the blank page may start, and its end means the page has unloaded: `onUnloaded` is called.
// False when the control cannot let the page go (`onUnloaded` is not called).
bool UnloadPageForClose(PageUnloadedHook onUnloaded);
// The page's process went while the close let the page go: nothing is left to unload.
void OnReleasedPageGone();
// A new control numbers its navigations afresh: nothing of the old one's is pending.
void ForgetNavigations();
// The bound on a load of the host's (CoreTimer::LoadWatch) has passed: the load is stopped and counts as failed.
void OnLoadWatchElapsed();
// The control closes: no load of its is watched any more.
void StopWatchingLoads();
