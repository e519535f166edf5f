// The Win32 main window: WndProc turns messages into the core's commands; the window down-calls measure and
// move gShellState.mainWindow. Nothing here decides what a key or a size means.
#include "window/window_win32.h"

#include "app/shell_state.h"
#include "browser/control.h"
#include "window/commands.h"
#include "window/geometry.h"
#include "window/window_ops.h"

namespace {

HWND MainWindow() { return static_cast<HWND>(gShellState.mainWindow); }

Rect ToRect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }
RECT ToRECT(const Rect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Runs a key or menu command; false when there was none, so the message goes on to default processing.
bool RunCommand(WindowCommand command) {
    if (command == WindowCommand::None) return false;
    RunWindowCommand(command);
    return true;
}

// The nearest monitor's work area and whole area; zeros when the query fails.
MONITORINFO NearestMonitorInfo() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(MainWindow(), MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

}  // namespace

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kActivateInstanceMessage:
            // SW_RESTORE brings a minimised or maximised window back to its normal placement.
            ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            return 0;
        case WM_DESTROY:
            if (gShellState.controller) BrowserClose();
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            ResizeWebView();
            return 0;
        case WM_ERASEBKGND: {
            RECT client = {};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 1;
        }
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {kMinTrackSize, kMinTrackSize};
            return 0;
        case WM_KEYDOWN:
            if (RunCommand(CommandForWindowKey(false, static_cast<int>(wParam)))) return 0;
            break;
        case WM_SYSKEYDOWN:
            // Windows reports F10 only as a system key; taking it here also keeps it from opening the menu bar.
            if (RunCommand(CommandForWindowKey(true, static_cast<int>(wParam)))) return 0;
            break;
        case WM_SYSCOMMAND:
            if (RunCommand(CommandForSystemCommand(wParam))) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

Rect WindowClientRect() {
    RECT rect = {};
    GetClientRect(MainWindow(), &rect);
    return ToRect(rect);
}

Rect WindowOuterRect() {
    RECT rect = {};
    GetWindowRect(MainWindow(), &rect);
    return ToRect(rect);
}

bool WindowIsMaximized() { return IsZoomed(MainWindow()) != FALSE; }

Rect WindowOuterRectForClient(const Rect& client) {
    HWND window = MainWindow();
    const UINT dpi = GetDpiForWindow(window);
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    RECT rect = ToRECT(client);
    AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
    return ToRect(rect);
}

Rect MonitorWorkArea() { return ToRect(NearestMonitorInfo().rcWork); }

Rect MonitorArea() { return ToRect(NearestMonitorInfo().rcMonitor); }

void WindowMoveResize(int x, int y, int width, int height) {
    SetWindowPos(MainWindow(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::uint32_t WindowGetStyle() { return static_cast<std::uint32_t>(GetWindowLongPtrW(MainWindow(), GWL_STYLE)); }

WindowPlacement WindowGetPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(MainWindow(), &placement);
    return {placement.flags,
            placement.showCmd,
            placement.ptMinPosition.x,
            placement.ptMinPosition.y,
            placement.ptMaxPosition.x,
            placement.ptMaxPosition.y,
            ToRect(placement.rcNormalPosition)};
}

void WindowEnterFullscreen(std::uint32_t savedStyle, const Rect& monitor) {
    HWND window = MainWindow();
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(savedStyle & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)));
    // No SWP_NOZORDER and no SWP_NOACTIVATE: the covering window goes to the top and takes the focus.
    SetWindowPos(window, nullptr, monitor.left, monitor.top, monitor.Width(), monitor.Height(), SWP_FRAMECHANGED);
}

void WindowLeaveFullscreen(std::uint32_t savedStyle, const WindowPlacement& saved) {
    HWND window = MainWindow();
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(savedStyle));
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    placement.flags = saved.flags;
    placement.showCmd = saved.showCmd;
    placement.ptMinPosition = {saved.minX, saved.minY};
    placement.ptMaxPosition = {saved.maxX, saved.maxY};
    placement.rcNormalPosition = ToRECT(saved.normalPosition);
    SetWindowPlacement(window, &placement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}
