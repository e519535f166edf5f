#include "platform/events.h"

#include <algorithm>

#include "base/shell_state.h"
#include "platform/browser_calls.h"
#include "platform/window_calls.h"
#include "window/geometry.h"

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
    FitBrowserToWindow();
    // A page that is unloading because the window closes stays hidden; so does one whose window is still covered.
    if (!HasBrowser() || gShellState.closeStage != CloseStage::Open) return;
    if (gShellState.cover == WindowCover::Uncovered) BrowserSetVisible(BrowserVisibility::Visible);
    BrowserFocus();
}

// A covered window rests as a minimised one does: a game behind other windows draws for no one. The page comes
// back when a part of the window shows again (a partly covered game is still watched).
void OnWindowCoverChanged(WindowCover cover) {
    if (cover == gShellState.cover) return;
    gShellState.cover = cover;
    if (!HasBrowser() || gShellState.isMinimized || gShellState.closeStage != CloseStage::Open) return;
    BrowserSetVisible(cover == WindowCover::Covered ? BrowserVisibility::Hidden : BrowserVisibility::Visible);
}

void OnWindowNormal() {
    if (gShellState.pendingShape) ApplyShapeSoon();
}

void OnWindowMoved() {
    if (HasBrowser()) BrowserNotifyWindowMoved();
}

namespace {

// The work area of the monitor that holds most of `outer` (the system's suggestion may reach past the screen's
// edge); the window's nearest monitor's when it overlaps none.
Rect WorkAreaUnder(const Rect& outer) {
    long long best = 0;
    Rect found = MonitorWorkArea();
    for (const Rect& work : MonitorWorkAreas()) {
        const long long width = std::min(outer.right, work.right) - std::max(outer.left, work.left);
        const long long height = std::min(outer.bottom, work.bottom) - std::max(outer.top, work.top);
        if (width > 0 && height > 0 && width * height > best) {
            best = width * height;
            found = work;
        }
    }
    return found;
}

}  // namespace

void OnWindowDpiChanged(const Rect& suggestedOuter, const Rect& frameAtNewDpi) {
    // Full screen covers its monitor and a maximised window fills its work area: the system sizes those; only the
    // page is fitted again.
    if (IsFullscreen() || WindowIsMaximized() || gShellState.isMinimized) {
        FitBrowserToWindow();
        return;
    }
    const Rect client = WindowClientRect();
    const int width = client.Width() + frameAtNewDpi.right - frameAtNewDpi.left;
    const int height = client.Height() + frameAtNewDpi.bottom - frameAtNewDpi.top;
    const Rect outer{suggestedOuter.left, suggestedOuter.top, suggestedOuter.left + width, suggestedOuter.top + height};
    const Rect kept = KeepOuterInWorkArea(outer, frameAtNewDpi, WorkAreaUnder(suggestedOuter));
    WindowMoveResize(kept.left, kept.top, kept.Width(), kept.Height());
    FitBrowserToWindow();
}

bool TakesSecondStart() { return gShellState.closeStage == CloseStage::Open; }

// A second start brings the game back as a restore does: out of minimised to where it was, out of maximised to its
// normal place. Full screen stays: a restore would shrink it to a small frameless window.
SecondStartShow ShowForSecondStart(bool isMinimised, bool isMaximised) {
    if (isMinimised) return SecondStartShow::Restored;
    if (isMaximised && !IsFullscreen()) return SecondStartShow::Normal;
    return SecondStartShow::AsItIs;
}
