#include "window/page_fullscreen.h"

#include "base/shell_state.h"
#include "platform/browser_calls.h"
#include "window/geometry.h"

// Leaving also takes out whatever element the page holds in full screen, whoever entered first: the page may have
// taken one inside the player's own full screen. A page that holds none is not changed by it.
void TogglePlayerFullscreen() {
    if (!IsFullscreen()) {
        EnterFullscreen(FullscreenState::Player);
        return;
    }
    LeaveFullscreen();
    BrowserLeavePageFullscreen();
}

// Entering covers the monitor unless the player did already; leaving gives back only what the page took.
void OnPageFullscreenChanged(PageFullscreen state) {
    if (state == PageFullscreen::Entered) {
        EnterFullscreen(FullscreenState::Page);
    } else if (gShellState.fullscreen == FullscreenState::Page) {
        LeaveFullscreen();
    }
}
