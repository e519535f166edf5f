#include "window/geometry.h"

#include <algorithm>

#include "base/shell_state.h"
#include "platform/browser_calls.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"

Rect FitBrowserArea(int clientWidth, int clientHeight, double aspectRatio) {
    int width = clientWidth;
    int height = static_cast<int>(clientWidth / aspectRatio);
    if (height > clientHeight) {
        height = clientHeight;
        width = static_cast<int>(clientHeight * aspectRatio);
    }
    return {(clientWidth - width) / 2, (clientHeight - height) / 2, (clientWidth + width) / 2,
            (clientHeight + height) / 2};
}

GameClientSize ComputeGameClientSize(int width, int height, double aspectRatio, int workWidth, int workHeight) {
    const int maxWidth = static_cast<int>(workWidth * kWorkAreaShare);
    const int maxHeight = static_cast<int>(workHeight * kWorkAreaShare);
    const double scale = std::min({static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height, 1.0});
    const int scaledWidth = std::max(static_cast<int>(width * scale), kMinScaledSide);
    const int scaledHeight = std::max(static_cast<int>(height * scale), kMinScaledSide);

    GameClientSize size{scaledWidth, scaledHeight};
    if (scaledWidth > maxWidth) {
        size = {maxWidth, static_cast<int>(maxWidth / aspectRatio)};
    }
    // The height limit wins over the width limit: the width is derived without a second check.
    if (size.height > maxHeight) {
        size = {static_cast<int>(maxHeight * aspectRatio), maxHeight};
    }
    return size;
}

Rect KeepOuterInWorkArea(const Rect& outer, const Rect& frame, const Rect& work) {
    if (work.Width() <= 0 || work.Height() <= 0 || outer.Width() <= 0 || outer.Height() <= 0) return outer;
    const int frameWidth = frame.Width();
    const int frameHeight = frame.Height();
    int width = outer.Width();
    int height = outer.Height();
    if (width > work.Width() || height > work.Height()) {
        const int clientWidth = std::max(width - frameWidth, 1);
        const int clientHeight = std::max(height - frameHeight, 1);
        const double scale = std::min(static_cast<double>(work.Width() - frameWidth) / clientWidth,
                                      static_cast<double>(work.Height() - frameHeight) / clientHeight);
        width = std::max(static_cast<int>(clientWidth * scale), 1) + frameWidth;
        height = std::max(static_cast<int>(clientHeight * scale), 1) + frameHeight;
        // Shrunk to the work area on one side: kept in its corner the window would sit against a screen edge.
        const int left = work.left + (work.Width() - width) / 2;
        const int top = work.top + (work.Height() - height) / 2;
        return {left, top, left + width, top + height};
    }
    const int left = std::max(std::min(outer.left, work.right - width), work.left);
    const int top = std::max(std::min(outer.top, work.bottom - height), work.top);
    return {left, top, left + width, top + height};
}

void FitBrowserToWindow() {
    // A minimised window has no client area to speak of: the control keeps its place, hidden, until it is back.
    if (!HasBrowser() || gShellState.isMinimized) return;
    const Rect client = WindowClientRect();
    const Rect bounds = FitBrowserArea(client.Width(), client.Height(), gShellState.aspectRatio);
    // A move re-fits from the window's size message and again at its end: the control hears of each area once.
    if (gShellState.browserBounds == bounds) return;
    gShellState.browserBounds = bounds;
    BrowserSetBounds(bounds);
}

namespace {

// Only a normal window is turned or resized; maximised and full screen keep their frame. A minimised window is
// shaped when it comes back (ApplyPendingShape).
bool IsWindowFreeToMove() { return !IsFullscreen() && !gShellState.isMinimized && !WindowIsMaximized(); }

// Moves the window to `x`, `y` at `width` x `height`, or to the nearest place inside the work area of the monitor
// it is on, scaled down where that size does not fit.
void MoveWindowOnScreen(int x, int y, int width, int height) {
    const Rect wanted = KeepOuterInWorkArea({x, y, x + width, y + height}, WindowOuterRectForClient({0, 0, 0, 0}),
                                            MonitorWorkArea());
    WindowMoveResize(wanted.left, wanted.top, wanted.Width(), wanted.Height());
}

// Turns the client area through 90 degrees, keeping the outer top-left corner where the turned window fits.
void TurnWindow() {
    const Rect client = WindowClientRect();
    const Rect outer = WindowOuterRect();
    const Rect turned = WindowOuterRectForClient({0, 0, client.Height(), client.Width()});
    MoveWindowOnScreen(outer.left, outer.top, turned.Width(), turned.Height());
}

// The client size for a size the game reported, centred in the work area.
void SizeWindowForGame(int width, int height) {
    const Rect work = MonitorWorkArea();
    const GameClientSize size = ComputeGameClientSize(width, height, gShellState.aspectRatio, work.Width(), work.Height());
    const Rect frame = WindowOuterRectForClient({0, 0, 0, 0});
    // Centred at the size the work area takes (a frame too large for the share can still overflow it).
    const Rect client = WindowOuterRectForClient({0, 0, size.width, size.height});
    const Rect outer =
        KeepOuterInWorkArea({work.left, work.top, work.left + client.Width(), work.top + client.Height()}, frame, work);
    const int x = work.left + (work.right - outer.Width() - work.left) / 2;
    const int y = work.top + (work.bottom - outer.Height() - work.top) / 2;
    MoveWindowOnScreen(x, y, outer.Width(), outer.Height());
}

// A shape costs nothing when it is asked for: the window takes the last one of a burst once the main loop comes
// round (ApplyPendingShape), or, when it is minimised, maximised or in full screen, once it is a normal window
// again. A game's size outranks a turn asked for before it; a turn after it is applied after it.
void KeepShape(const PendingShape& shape) {
    auto& pending = gShellState.pendingShape;
    if (shape.kind == PendingShape::Kind::Turn && pending && pending->kind != PendingShape::Kind::Turn) {
        pending->kind = PendingShape::Kind::GameSizeThenTurn;
    } else {
        pending = shape;
    }
    ApplyShapeSoon();
}


}  // namespace

// A timer that runs already is left to run: starting it again would put the shape off under a steady stream of
// messages.
void ApplyShapeSoon() {
    if (!TimerIsRunning(CoreTimer::PendingShape)) TimerStart(CoreTimer::PendingShape, 0);
}

void ApplyPendingShape() {
    if (gShellState.pendingShape && IsWindowFreeToMove()) {
        const PendingShape shape = *gShellState.pendingShape;
        gShellState.pendingShape.reset();
        if (shape.kind != PendingShape::Kind::Turn) SizeWindowForGame(shape.gameWidth, shape.gameHeight);
        // Turns may have come in pairs: the window turns only when its shape is not the recorded orientation.
        const Rect client = WindowClientRect();
        const bool isTurned = (client.Width() > client.Height()) != gShellState.isLandscape;
        if (shape.kind != PendingShape::Kind::GameSize && isTurned) TurnWindow();
    }
    FitBrowserToWindow();
}

void SetOrientation(bool landscape) {
    if (landscape == gShellState.isLandscape) return;
    gShellState.isLandscape = landscape;
    gShellState.aspectRatio = landscape ? kLandscapeRatio : kPortraitRatio;
    KeepShape({PendingShape::Kind::Turn});
}

void ApplyGameOrientation(const std::wstring& orientation, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const bool landscape = orientation == L"landscape" || (orientation != L"portrait" && width > height);
    gShellState.isLandscape = landscape;
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    gShellState.aspectRatio = (ratio < kMinReportedRatio || ratio > kMaxReportedRatio)
                                  ? (landscape ? kLandscapeRatio : kPortraitRatio)
                                  : ratio;
    KeepShape({PendingShape::Kind::GameSize, width, height});
}

void EnterFullscreen(FullscreenState owner) {
    if (IsFullscreen() || owner == FullscreenState::None) return;
    WindowEnterFullscreen(MonitorArea());
    gShellState.fullscreen = owner;
}

void LeaveFullscreen() {
    if (!IsFullscreen()) return;
    // Out of full screen before the window is: what the platform reports while it leaves finds a window that is.
    gShellState.fullscreen = FullscreenState::None;
    WindowLeaveFullscreen();
}

void KeepWindowOnScreen(int clientWidth, int clientHeight) {
    if (!IsWindowFreeToMove()) return;
    const Rect outer = WindowOuterRect();
    // From the size the window was made for: a window manager may already have cut an oversized window to the
    // screen, ratio or not.
    const Rect frame = WindowOuterRectForClient({0, 0, 0, 0});
    const Rect wanted{outer.left, outer.top, outer.left + clientWidth + frame.Width(),
                      outer.top + clientHeight + frame.Height()};
    const Rect kept = KeepOuterInWorkArea(wanted, frame, MonitorWorkArea());
    if (kept == outer) return;
    WindowMoveResize(kept.left, kept.top, kept.Width(), kept.Height());
    FitBrowserToWindow();
}
