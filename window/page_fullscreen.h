// The page's own full screen goes through the client's: the window is the one thing that covers the monitor, so F11
// and Escape always act on what the player sees.
#pragma once

#include "platform/events.h"

// F11, and Escape in full screen: the client's full screen on or off; leaving it also takes the page's element out.
void TogglePlayerFullscreen();
