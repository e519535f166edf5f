// Messages from the game page to the host, and the page script that reports the game's shape.
#pragma once

#include <cstdint>
#include <string>

#include "browser/json_fields.h"

extern const wchar_t kOrientationScript[];

// HandleWebMessage, which answers the page's messages, is declared with the browser's events in
// browser/browser_events.h.
