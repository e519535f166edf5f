#include "window/page_fullscreen.h"

#include "app/shell_state.h"
#include "browser/browser_control.h"
#include "browser/browser_events.h"
#include "window/geometry.h"

void TogglePlayerFullscreen() {
    ToggleFullscreen();
    if (gShellState.isFullscreen) return;
    gShellState.isFullscreenForPage = false;
    if (gShellState.isPageFullscreen) {
        gShellState.isPageFullscreen = false;
        BrowserLeavePageFullscreen();
    }
}

// Entering covers the monitor unless the player did already; leaving gives back only what the page took.
void OnPageFullscreenChanged(PageFullscreen state) {
    if (state == PageFullscreen::Entered) {
        gShellState.isPageFullscreen = true;
        if (gShellState.isFullscreen) return;
        ToggleFullscreen();
        gShellState.isFullscreenForPage = true;
        return;
    }
    gShellState.isPageFullscreen = false;
    if (!gShellState.isFullscreen || !gShellState.isFullscreenForPage) return;
    gShellState.isFullscreenForPage = false;
    ToggleFullscreen();
}
