#include "window/geometry.h"

#include <algorithm>

#include "app/shell_state.h"
#include "browser/control.h"
#include "window/window_ops.h"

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

void ResizeWebView() {
    if (!gShellState.controller) return;
    const Rect client = WindowClientRect();
    BrowserSetBounds(FitBrowserArea(client.Width(), client.Height(), gShellState.aspectRatio));
}

namespace {

// Only a normal window is turned or resized; maximised and full screen keep their frame.
bool IsWindowFreeToMove() { return !gShellState.isFullscreen && !WindowIsMaximized(); }

}  // namespace

void SetOrientation(bool landscape) {
    if (landscape == gShellState.isLandscape) return;
    gShellState.isLandscape = landscape;
    gShellState.aspectRatio = landscape ? kLandscapeRatio : kPortraitRatio;
    if (IsWindowFreeToMove()) {
        const Rect client = WindowClientRect();
        const Rect outer = WindowOuterRect();
        const Rect turned = WindowOuterRectForClient({0, 0, client.Height(), client.Width()});
        WindowMoveResize(outer.left, outer.top, turned.Width(), turned.Height());
    }
    ResizeWebView();
}

void ApplyGameOrientation(const std::wstring& orientation, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const bool landscape = orientation == L"landscape" || (orientation != L"portrait" && width > height);
    gShellState.isLandscape = landscape;
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    gShellState.aspectRatio = (ratio < kMinReportedRatio || ratio > kMaxReportedRatio)
                                  ? (landscape ? kLandscapeRatio : kPortraitRatio)
                                  : ratio;
    if (IsWindowFreeToMove()) {
        const Rect work = MonitorWorkArea();
        const GameClientSize size =
            ComputeGameClientSize(width, height, gShellState.aspectRatio, work.Width(), work.Height());
        const Rect outer = WindowOuterRectForClient({0, 0, size.width, size.height});
        const int x = work.left + (work.right - outer.Width() - work.left) / 2;
        const int y = work.top + (work.bottom - outer.Height() - work.top) / 2;
        WindowMoveResize(x, y, outer.Width(), outer.Height());
    }
    ResizeWebView();
}

void ToggleFullscreen() {
    if (!gShellState.isFullscreen) {
        gShellState.savedStyle = WindowGetStyle();
        gShellState.savedPlacement = WindowGetPlacement();
        WindowEnterFullscreen(gShellState.savedStyle, MonitorArea());
        gShellState.isFullscreen = true;
    } else {
        WindowLeaveFullscreen(gShellState.savedStyle, gShellState.savedPlacement);
        gShellState.isFullscreen = false;
    }
}
