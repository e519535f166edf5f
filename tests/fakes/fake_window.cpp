// Test double: the window down-calls over a FakeWindow that moves like a real one, frame and all.
#include <string>

#include "app/shell_state.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "window/geometry.h"
#include "window/window_ops.h"

FakeWindow gFakeWindow;

namespace {

std::wstring Describe(const Rect& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// A real move sends the size message at once, and the window procedure re-fits the browser area.
void MoveOuter(const Rect& outer) {
    auto& w = gFakeWindow;
    w.outer = outer;
    w.client = {0, 0, outer.Width() - w.frame.left - w.frame.right, outer.Height() - w.frame.top - w.frame.bottom};
    ResizeWebView();
}

}  // namespace

void ResetFakes() {
    gFakeWindow = FakeWindow{};
    gFakeBrowser = FakeBrowser{};
    gAppConfig = AppConfig{};
    gShellState = ShellState{};
    gShellState.mainWindow = &gFakeWindow;
}

Rect WindowClientRect() { return gFakeWindow.client; }
Rect WindowOuterRect() { return gFakeWindow.outer; }
bool WindowIsMaximized() { return gFakeWindow.maximized; }

Rect WindowOuterRectForClient(const Rect& client) {
    const Rect& f = gFakeWindow.frame;
    return {client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

Rect MonitorWorkArea() { return gFakeWindow.workArea; }
Rect MonitorArea() { return gFakeWindow.monitor; }

void WindowMoveResize(int x, int y, int width, int height) {
    gFakeWindow.calls.push_back(L"move " + Describe({x, y, x + width, y + height}));
    MoveOuter({x, y, x + width, y + height});
}

std::uint32_t WindowGetStyle() { return gFakeWindow.style; }
WindowPlacement WindowGetPlacement() { return gFakeWindow.placement; }

void WindowEnterFullscreen(std::uint32_t savedStyle, const Rect& monitor) {
    gFakeWindow.calls.push_back(L"enter fullscreen " + Describe(monitor));
    gFakeWindow.style = savedStyle & ~0x00CF0000u;
    gFakeWindow.frame = {0, 0, 0, 0};
    MoveOuter(monitor);
}

void WindowLeaveFullscreen(std::uint32_t savedStyle, const WindowPlacement& placement) {
    gFakeWindow.calls.push_back(L"leave fullscreen " + Describe(placement.normalPosition));
    gFakeWindow.style = savedStyle;
    gFakeWindow.frame = FakeWindow{}.frame;
    gFakeWindow.placement = placement;
    MoveOuter(placement.normalPosition);
}
