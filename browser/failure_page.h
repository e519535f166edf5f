// The built-in failure page, and what happens when a load fails or a browser process dies.
#pragma once

#include <cstdint>
#include <string>

extern const wchar_t kLoadFailedTitle[];
extern const wchar_t kLoadFailedText[];
extern const wchar_t kProcessFailedTitle[];
extern const wchar_t kProcessFailedText[];

std::wstring BuildErrorPage(const std::wstring& title, const std::wstring& text);
void ShowErrorPage(const std::wstring& title, const std::wstring& text);
// `isCancellation`: the control only reports that the navigation was cancelled (by the policy, or replaced by a
// newer navigation), not that the page failed to load.
void OnNavigationCompleted(bool isSuccess, std::int32_t webErrorStatus, bool isCancellation);
void OnProcessFailed();
// Every navigation to the game (first load and retry) goes through here, so failures are judged afresh.
void NavigateToGame();
