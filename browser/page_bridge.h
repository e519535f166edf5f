// Messages from the game page to the host, and the page script that reports the game's shape.
#pragma once

#include <cstdint>
#include <string>

#include "browser/json_fields.h"

extern const wchar_t kOrientationScript[];

// The page's messages arrive through HandleWebMessage, an up-call of the browser controls (browser/browser_events.h).
