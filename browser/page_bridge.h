// Messages from the game page to the host, and the page script that reports the game's shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/json_fields.h"

extern const wchar_t kOrientationScript[];

// `json` is the message as JSON text, `text` the message as a string; either is absent when the control gives none.
void HandleWebMessage(const std::optional<std::wstring>& json, const std::optional<std::wstring>& text);
