#include "window/window_events.h"

#include "app/shell_state.h"
#include "browser/browser_control.h"
#include "window/geometry.h"
#include "window/main_window.h"

void OnWindowActivated() {
    // A minimised window is activated before it is restored; the page takes the keys once it is back.
    if (!HasBrowser() || gShellState.isMinimized) return;
    BrowserFocus();
}

// A minimised page is hidden, so the game can pause its loop and its sound behind the task bar. Coming back, the
// window first takes any shape the game asked for meanwhile, then the page is placed, shown and given the keys.
void OnWindowStateChanged(WindowState state) {
    const bool minimized = state == WindowState::Minimized;
    if (minimized == gShellState.isMinimized) return;
    gShellState.isMinimized = minimized;
    if (minimized) {
        if (HasBrowser()) BrowserSetVisible(BrowserVisibility::Hidden);
        return;
    }
    ApplyPendingShape();
    ResizeWebView();
    // A page that is unloading because the window closes stays hidden.
    if (!HasBrowser() || gShellState.closeStage != CloseStage::Open) return;
    BrowserSetVisible(BrowserVisibility::Visible);
    BrowserFocus();
}

void OnWindowNormal() {
    if (gShellState.pendingShape) WindowApplyShapeSoon();
}

void OnWindowMoved() {
    if (HasBrowser()) BrowserNotifyWindowMoved();
}
