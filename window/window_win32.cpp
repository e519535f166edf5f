// The Win32 main window: WndProc turns messages into the core's commands; the window down-calls measure and move
// the main window. Nothing here decides what a key or a size means.
//
// Implements every down-call of platform/window_calls.h, and reports: OnCloseRequested (WM_CLOSE, the session's end),
// OnSessionEndQueried and OnSessionEndCancelled (WM_QUERYENDSESSION, WM_ENDSESSION FALSE),
// OnNetworkAvailable, OnServerConnectionTried (posted by browser/server_connection_win32.cpp), OnWindowActivated, OnWindowStateChanged (minimised,
// shown), OnWindowDpiChanged (WM_DPICHANGED), OnWindowMoved, OnWindowNormal, OnPlayerGesture, HandleWindowKey (the
// keys that reach the window itself; the page's come through browser/events_webview2.cpp) and the system menu's
// item (RunWindowCommand). PlaceWindowAtStart is called by app/main_win32.cpp.
// Leaves out: OnWindowCoverChanged (Windows tells a program nothing of a window covered by others; the page stays
// visible behind them, as in a browser).
#include "window/window_win32.h"

#include <deque>
#include <utility>

#include "base/shell_state.h"
#include "platform/events.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"
#include "window/dpi_win32.h"

namespace {

// Posted by the size message that ends a minimise: the window is shaped anew only once the restore is done.
// Quirk (Wine): a move inside the restore's own size message is overridden, its X window keeps the restored size.
constexpr UINT kWindowRestoredMessage = WM_APP + 43;

// Posted for each task of PostToMessageLoop.
constexpr UINT kRunPostedTaskMessage = WM_APP + 44;

// The platform wants the record's own size in its length field before any call.
WINDOWPLACEMENT EmptyPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    return placement;
}

struct Win32WindowState {
    HWND window = nullptr;
    // Frame and placement from before full screen, put back exactly when it ends.
    DWORD savedStyle = 0;
    WINDOWPLACEMENT savedPlacement = EmptyPlacement();
    // Tasks waiting for the message loop, oldest first.
    std::deque<std::function<void()>> postedTasks;
    // Whether the session's end is held with a reason of ours, from WM_QUERYENDSESSION until the window goes.
    bool isBlockingSessionEnd = false;
};

Win32WindowState gWin32Window;

// Windows wants the answer to WM_QUERYENDSESSION at once, and shows the player, after five seconds, which programs
// hold the session's end and why: the reason says the game is saving until the window goes. Nothing closes before
// WM_ENDSESSION says the session ends (the core hides the page meanwhile); one that says it goes on gives the game
// back.
void AnswerSessionEndQuery(HWND window) {
    if (!gWin32Window.isBlockingSessionEnd) {
        gWin32Window.isBlockingSessionEnd = ShutdownBlockReasonCreate(window, kSavingBeforeSessionEndsReason) != FALSE;
    }
    OnSessionEndQueried();
}

void GoOnAfterCancelledSessionEnd(HWND window) {
    if (gWin32Window.isBlockingSessionEnd) ShutdownBlockReasonDestroy(window);
    gWin32Window.isBlockingSessionEnd = false;
    OnSessionEndCancelled();
}

// The session ends once WM_ENDSESSION returns: the close runs to its end here, inside a loop of its own, until the
// window is gone (the core destroys it when the engine has ended, or its bounds have passed).
void CloseBeforeSessionEnds() {
    OnCloseRequested();
    MSG message = {};
    while (gWin32Window.window) {
        const BOOL fetched = GetMessageW(&message, nullptr, 0, 0);
        if (fetched == 0) {
            // The quit message belongs to the main loop: put it back.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (fetched < 0) return;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

Rect ToRect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }
RECT ToRECT(const Rect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The nearest monitor's work area and whole area; zeros when the query fails.
MONITORINFO NearestMonitorInfo() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(gWin32Window.window, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

// Collects each monitor's work area.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<Rect>*>(areas)->push_back(ToRect(info.rcWork));
    return TRUE;
}

// WINDOWPLACEMENT keeps the normal rectangle in workspace coordinates: relative to the work area, not the monitor,
// which differs when a task bar stands at the top or left.
Rect ScreenFromWorkspace(const RECT& rect) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info);
    const LONG dx = info.rcWork.left - info.rcMonitor.left;
    const LONG dy = info.rcWork.top - info.rcMonitor.top;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// Presses of a mouse button or key while the program is in the foreground. The page's control is a child window of
// another process, whose clicks and keys never reach this window's own messages; raw input reports them here
// without taking them from the page.
void ListenForPresses(HWND window) {
    const RAWINPUTDEVICE devices[] = {
        {0x01, 0x02, 0, window},  // generic desktop: mouse
        {0x01, 0x06, 0, window},  // generic desktop: keyboard
    };
    RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE));
}

// A button going down or a key being pressed (its make, not its break) in a raw input report.
bool IsPress(HRAWINPUT input) {
    RAWINPUT data = {};
    UINT size = sizeof(data);
    if (GetRawInputData(input, RID_INPUT, &data, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) return false;
    if (data.header.dwType == RIM_TYPEKEYBOARD) return !(data.data.keyboard.Flags & RI_KEY_BREAK);
    if (data.header.dwType != RIM_TYPEMOUSE) return false;
    constexpr USHORT kButtonDowns = RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_DOWN |
                                    RI_MOUSE_BUTTON_4_DOWN | RI_MOUSE_BUTTON_5_DOWN;
    return (data.data.mouse.usButtonFlags & kButtonDowns) != 0;
}

// The client rectangle's frame at `dpi`: the outer rectangle of an empty client area at the origin.
Rect FrameAtDpi(HWND window, UINT dpi) {
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    RECT rect = {0, 0, 0, 0};
    AdjustWindowRectForDpi(&rect, style, exStyle, dpi);
    return ToRect(rect);
}

void RunPostedTask() {
    if (gWin32Window.postedTasks.empty()) return;
    std::function<void()> task = std::move(gWin32Window.postedTasks.front());
    gWin32Window.postedTasks.pop_front();
    task();
}

}  // namespace

void PostToMessageLoop(std::function<void()> task) {
    if (!gWin32Window.window) return;
    gWin32Window.postedTasks.push_back(std::move(task));
    if (!PostMessageW(gWin32Window.window, kRunPostedTaskMessage, 0, 0)) gWin32Window.postedTasks.pop_back();
}

void SetMainWindowHandle(HWND window) {
    gWin32Window.window = window;
    if (window) ListenForPresses(window);
}
HWND MainWindowHandle() { return gWin32Window.window; }

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kActivateInstanceMessage:
            if (!TakesSecondStart()) return kSecondStartRefusedClosing;
            // SW_RESTORE does both: a minimised window comes back as it was, a maximised one to its normal place.
            if (ShowForSecondStart(IsIconic(window), IsZoomed(window)) != SecondStartShow::AsItIs) {
                ShowWindow(window, SW_RESTORE);
            }
            SetForegroundWindow(window);
            return kSecondStartTaken;
        case kRunPostedTaskMessage:
            RunPostedTask();
            return 0;
        case kNetworkChangedMessage:
            OnNetworkAvailable();
            return 0;
        case kServerConnectionTriedMessage:
            OnServerConnectionTried(wParam ? ServerConnection::Connected : ServerConnection::Failed);
            return 0;
        case WM_DPICHANGED:
            // The suggested rectangle keeps the window's logical size; game sizes are physical pixels, so the core
            // keeps the client area and puts the new DPI's frame around it.
            OnWindowDpiChanged(ToRect(*reinterpret_cast<const RECT*>(lParam)), FrameAtDpi(window, LOWORD(wParam)));
            return 0;
        case WM_CLOSE:
            // The close button, Alt+F4 and the system menu's Close: the page unloads before the window goes.
            OnCloseRequested();
            return 0;
        case WM_QUERYENDSESSION:
            AnswerSessionEndQuery(window);
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                CloseBeforeSessionEnds();
            } else {
                GoOnAfterCancelledSessionEnd(window);
            }
            return 0;
        case WM_DESTROY:
            if (gWin32Window.isBlockingSessionEnd) ShutdownBlockReasonDestroy(window);
            gWin32Window.isBlockingSessionEnd = false;
            TimersEnd();
            CloseBrowser();
            gWin32Window.window = nullptr;
            gWin32Window.postedTasks.clear();
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // The control is a child window: it hears of minimise and restore only from here.
            if (wParam == SIZE_MINIMIZED) {
                OnWindowStateChanged(WindowState::Minimized);
                return 0;
            }
            // The core still holds the window minimised until the posted message says it is back.
            if (gShellState.isMinimized) PostMessageW(window, kWindowRestoredMessage, 0, 0);
            FitBrowserToWindow();
            // Un-maximised, or out of full screen (SetWindowPlacement is done by the time the core hears).
            if (wParam == SIZE_RESTORED && !IsFullscreen()) OnWindowNormal();
            return 0;
        case kWindowRestoredMessage:
            OnWindowStateChanged(IsIconic(window) ? WindowState::Minimized : WindowState::Shown);
            return 0;
        case WM_SETFOCUS:
            // Activation comes here too: the default WM_ACTIVATE gives the focus to the window itself (not when it
            // is activated minimised). The page takes it on, or keys would reach the window and never the game.
            OnWindowActivated();
            return 0;
        case WM_MOVE:
            // Sent from the default WM_WINDOWPOSCHANGED; a minimised window's icon position is no move.
            if (!IsIconic(window)) OnWindowMoved();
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
            if (HandleWindowKey(KeyForVirtualKey(wParam))) return 0;
            break;
        case WM_SYSKEYDOWN:
            // Taking F10 here also keeps it from opening the menu bar.
            if (HandleWindowKey(KeyForSystemKey(wParam))) return 0;
            break;
        case WM_SYSCHAR:
            // The character of an Alt+Enter the window took: Windows would beep for a menu key it cannot find.
            if (wParam == L'\r') return 0;
            break;
        case WM_INPUT:
            if (IsPress(reinterpret_cast<HRAWINPUT>(lParam))) OnPlayerGesture();
            break;  // the default handling frees the report
        case WM_SYSCOMMAND:
            if (IsToggleOrientationCommand(wParam)) {
                RunWindowCommand(WindowCommand::ToggleOrientation);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

Rect WindowClientRect() {
    RECT rect = {};
    GetClientRect(gWin32Window.window, &rect);
    return ToRect(rect);
}

Rect WindowOuterRect() {
    RECT rect = {};
    GetWindowRect(gWin32Window.window, &rect);
    return ToRect(rect);
}

bool WindowIsMaximized() { return IsZoomed(gWin32Window.window) != FALSE; }

Rect WindowOuterRectForClient(const Rect& client) {
    HWND window = gWin32Window.window;
    const UINT dpi = DpiForWindow(window);
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    RECT rect = ToRECT(client);
    AdjustWindowRectForDpi(&rect, style, exStyle, dpi);
    return ToRect(rect);
}

Rect MonitorWorkArea() { return ToRect(NearestMonitorInfo().rcWork); }

Rect MonitorArea() { return ToRect(NearestMonitorInfo().rcMonitor); }

std::vector<Rect> MonitorWorkAreas() {
    std::vector<Rect> areas;
    EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

NormalPlacement WindowNormalPlacement() {
    WINDOWPLACEMENT placement = EmptyPlacement();
    if (IsFullscreen()) {
        placement = gWin32Window.savedPlacement;
    } else if (!GetWindowPlacement(gWin32Window.window, &placement)) {
        return {};
    }
    const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                           (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
    return {ScreenFromWorkspace(placement.rcNormalPosition), maximized ? PlacementState::Maximized : PlacementState::Normal};
}

void WindowRestorePlacement(const NormalPlacement& placement) {
    HWND window = gWin32Window.window;
    const Rect& r = placement.normalOuter;
    if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (placement.state == PlacementState::Maximized) ShowWindow(window, SW_MAXIMIZE);
}

void WindowMoveResize(int x, int y, int width, int height) {
    SetWindowPos(gWin32Window.window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// SetWindowPos has placed the window by the time it returns.
bool WindowAwaitsWindowManager() { return false; }

void WindowEnterFullscreen(const Rect& monitor) {
    HWND window = gWin32Window.window;
    gWin32Window.savedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    gWin32Window.savedPlacement = EmptyPlacement();
    GetWindowPlacement(window, &gWin32Window.savedPlacement);
    SetWindowLongPtrW(window, GWL_STYLE,
                      static_cast<LONG_PTR>(gWin32Window.savedStyle & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)));
    // No SWP_NOZORDER and no SWP_NOACTIVATE: the covering window goes to the top and takes the focus.
    SetWindowPos(window, nullptr, monitor.left, monitor.top, monitor.Width(), monitor.Height(), SWP_FRAMECHANGED);
}

void WindowLeaveFullscreen() {
    HWND window = gWin32Window.window;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(gWin32Window.savedStyle));
    SetWindowPlacement(window, &gWin32Window.savedPlacement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void WindowHide() {
    if (gWin32Window.window) ShowWindow(gWin32Window.window, SW_HIDE);
}

void WindowDestroy() {
    if (gWin32Window.window) DestroyWindow(gWin32Window.window);
}

// The box is modal and runs a loop of its own: it shows from the message loop, never inside the WebView2
// completion or event that reported the failure.
void ShowErrorBox(const std::wstring& caption, const std::wstring& text) {
    PostToMessageLoop([caption, text] {
        MessageBoxW(gWin32Window.window, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
    });
}
