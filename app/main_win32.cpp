// Process entry of the Windows build: single-instance guard, window class and window, message loop.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "app/crash_handler_win32.h"
#include "app/instance_win32.h"
#include "app/network_watch_win32.h"
#include "app/second_start.h"
#include "app/shell_startup.h"
#include "base/data_paths.h"
#include "base/product_names.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "config/app_config.h"
#include "log/log.h"
#include "platform/window_calls.h"
#include "window/dpi_win32.h"
#include "window/window_placement.h"
#include "window/window_win32.h"

namespace {

// Session-local, so starts in other logon sessions run side by side. The kernel knows only the Local\ and
// Global\ prefixes; any other prefix makes CreateMutexW fail with ERROR_PATH_NOT_FOUND and the guard never holds.
constexpr wchar_t kInstanceMutexName[] = L"Local\\" KAVRI_WIDE(KAVRI_INSTANCE_MUTEX_NAME);
constexpr int kIconResource = 101;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = 0;

// What the running instance said, in the core's words. Before its window exists the instance is still starting.
RunningInstance AskRunningInstance() {
    HWND running = FindWindowW(kMainWindowClassName, nullptr);
    if (!running) return RunningInstance::NoWindowYet;
    switch (HandOverToRunningInstance(running, kActivateInstanceMessage, kSecondStartTaken)) {
        case HandOver::Taken:
            return RunningInstance::TookStart;
        case HandOver::NotAnswering:
            return RunningInstance::NotAnswering;
        case HandOver::RunningClosing:
            break;
    }
    return RunningInstance::Closing;
}

// Hands over to the running instance: its window comes to the front and this process does nothing else. True
// when this start is to run after all: the running instance has ended meanwhile (the mutex is now ours).
bool RunsAfterRunningInstance(HANDLE instanceMutex) {
    // The log's place, for the line a hand-over that is not immediate writes; config.ini stays unread.
    SetUpDataFolder(GetLocalAppDataFolder());
    const RunningInstanceCalls calls{AskRunningInstance, [instanceMutex](int ms) {
        if (!instanceMutex) {
            Sleep(static_cast<DWORD>(ms));
            return false;
        }
        const DWORD waited = WaitForSingleObject(instanceMutex, static_cast<DWORD>(ms));
        return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }};
    return RunSecondStart(calls) == SecondStart::RunsItself;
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

// The configured size is the client area, in physical pixels; the frame comes on top. Before the window exists
// only the system DPI's frame is known; the monitor it opens on may have another, so once it exists it is sized
// again with the frame at its own DPI (before it shows).
HWND CreateMainWindow(HINSTANCE instance) {
    RECT outer = {0, 0, gAppConfig.gameWidth, gAppConfig.gameHeight};
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
    HWND window = CreateWindowExW(kWindowExStyle, kMainWindowClassName, gAppConfig.gameTitle.c_str(), kWindowStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    SetMainWindowHandle(window);
    const Rect framed = WindowOuterRectForClient({0, 0, gAppConfig.gameWidth, gAppConfig.gameHeight});
    SetWindowPos(window, nullptr, 0, 0, framed.Width(), framed.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

void AddOrientationMenuItem(HWND window) {
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kToggleOrientationCommand, L"切换横/竖屏\tF10");
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // A crash from here on leaves a report (once the data folder is known).
    InstallCrashHandler();
    SetPerMonitorDpiAwareness();

    HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS && !RunsAfterRunningInstance(instanceMutex)) {
        if (instanceMutex) CloseHandle(instanceMutex);
        return 0;
    }

    LoadShellSettings();
    SetCrashReportFolder(gShellState.crashReportFolder);
    AnnounceShellStart();
    // WebView2 wants a single-threaded apartment; ShellExecute asks for OLE1 DDE to be off in it.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(apartment)) {
        WriteLog(L"CoInitializeEx failed: " + std::to_wstring(apartment));
        return 1;
    }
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
    StartNetworkWatch(window);
    // Windows starts the game again after it restarts the machine for an update (the player's "restart my apps"),
    // never after a crash or a hang: a game that keeps failing must not come back by itself.
    RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);

    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    StopNetworkWatch();

    CoUninitialize();
    if (instanceMutex) {
        ReleaseMutex(instanceMutex);
        CloseHandle(instanceMutex);
    }
    return static_cast<int>(message.wParam);
}
