// The built-in failure page, and what happens when a load fails.
#pragma once

#include <cstdint>
#include <string>

// A top-level document answered with this HTTP status or above is a failed load.
constexpr std::int32_t kMinHttpErrorStatus = 400;

extern const wchar_t kLoadFailedTitle[];
extern const wchar_t kLoadFailedText[];
extern const wchar_t kProcessFailedTitle[];
extern const wchar_t kProcessFailedText[];

std::wstring BuildErrorPage(const std::wstring& title, const std::wstring& text);
void ShowErrorPage(const std::wstring& title, const std::wstring& text);
// Every navigation to the game (first load and retry) goes through here, so failures are judged afresh.
void NavigateToGame();
// The page's "retry": a new navigation to the game, unless one is under way already (then it is folded into that).
void RetryGame();
// OnNavigationCompleted, the handler of finished navigations, is declared in browser/browser_events.h.
