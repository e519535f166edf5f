// Messages from the game page to the host, and the page script that reports the game's shape.
#pragma once

#include <cstdint>
#include <string>

extern const wchar_t kOrientationScript[];

std::wstring GetJsonString(const std::wstring& json, const std::wstring& key);
std::int32_t GetJsonInt(const std::wstring& json, const std::wstring& key);
// HandleWebMessage, which answers the page's messages, is declared with the browser's events in
// browser/browser_events.h.
