// Process entry of the Windows build: single-instance guard, window class and window, message loop.
#include <windows.h>
#include <objbase.h>

#include "app/shell_startup.h"
#include "app/window_placement.h"
#include "browser/browser_lifecycle.h"
#include "config/app_config.h"
#include "log/log.h"
#include "window/window_win32.h"

namespace {

// Session-local, so starts in other logon sessions run side by side. The kernel knows only the Local\ and
// Global\ prefixes; any other prefix makes CreateMutexW fail with ERROR_PATH_NOT_FOUND and the guard never holds.
constexpr wchar_t kInstanceMutexName[] = L"Local\\WilhwRhxlXvqzxa.18V31227";
constexpr int kIconResource = 101;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = 0;

// Hands over to the running instance: its window comes to the front; this process does nothing else.
void ActivateRunningInstance() {
    if (HWND running = FindWindowW(kMainWindowClassName, nullptr)) {
        PostMessageW(running, kActivateInstanceMessage, 0, 0);
    }
}

void RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = WndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kMainWindowClassName;
    RegisterClassExW(&windowClass);
}

// The configured size is the client area, in physical pixels; the frame comes on top.
HWND CreateMainWindow(HINSTANCE instance) {
    RECT outer = {0, 0, gAppConfig.gameWidth, gAppConfig.gameHeight};
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
    return CreateWindowExW(kWindowExStyle, kMainWindowClassName, gAppConfig.gameTitle.c_str(), kWindowStyle,
                           CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                           nullptr, instance, nullptr);
}

void AddOrientationMenuItem(HWND window) {
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kToggleOrientationCommand, L"切换横/竖屏\tF10");
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // The manifest declares the same awareness; Wine refuses the repeat with error 87, which changes nothing.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ActivateRunningInstance();
        if (instanceMutex) CloseHandle(instanceMutex);
        return 0;
    }

    PrepareShell();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterMainWindowClass(instance);

    HWND window = CreateMainWindow(instance);
    SetMainWindowHandle(window);
    if (!window) {
        // The process end frees the apartment and the mutex.
        WriteLog(L"CreateWindow failed");
        return 1;
    }
    AddOrientationMenuItem(window);
    ShowWindow(window, showCommand);
    PlaceWindowAtStart();
    UpdateWindow(window);

    StartBrowser();

    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    if (instanceMutex) {
        ReleaseMutex(instanceMutex);
        CloseHandle(instanceMutex);
    }
    return static_cast<int>(message.wParam);
}
