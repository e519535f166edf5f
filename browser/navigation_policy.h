// Where the game page may go: its own origin over http, allowed hosts over https; never a new window.
#pragma once

#include <optional>
#include <string>

bool IsUrlAllowed(const std::wstring& url);
// A navigation is about to start; true when it must be cancelled. `uri` is absent when the control gave none.
bool OnNavigationStarting(const std::optional<std::wstring>& uri);
// A page asked for a new window; the platform has already marked the request handled.
void OnNewWindowRequested(const std::optional<std::wstring>& uri);
