// The page's own full screen goes through the client's: the window is the one thing that covers the monitor, so F11
// and Escape always act on what the player sees.
#pragma once

// The page's own full screen (an element's requestFullscreen), as the control reports it.
enum class PageFullscreen {
    Entered,
    Left,
};

// F11, and Escape in full screen: the client's full screen on or off; leaving it also takes the page's element out.
void TogglePlayerFullscreen();
// The control's report of the page's full screen (an up-call of the browser controls).
void OnPageFullscreenChanged(PageFullscreen state);
