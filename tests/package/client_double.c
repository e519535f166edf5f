// Test-only stand-in for a running KavriGameClient that will not close: it holds the client's single-instance
// mutex and, unless started with "mutex-only", shows a window of the client's window class that ignores
// WM_CLOSE. An installer must find it either way, and must stop rather than change anything while it runs.
// With KAVRI_CLIENT_DOUBLE_READY set it creates that file once it holds the mutex.
// The names are the client's own, which the build gives (client_double_names.h).
#include <string.h>
#include <windows.h>

#include "client_double_names.h"

static LRESULT CALLBACK IgnoreClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)previous;
    HANDLE mutex = CreateMutexW(NULL, TRUE, KAVRI_CLIENT_MUTEX);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
    // The test waits for this file: from then on the mutex is held.
    wchar_t ready[MAX_PATH];
    if (GetEnvironmentVariableW(L"KAVRI_CLIENT_DOUBLE_READY", ready, MAX_PATH)) {
        CloseHandle(CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    }
    if (wcsstr(commandLine, L"mutex-only")) {
        Sleep(INFINITE);
        return 0;
    }
    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = IgnoreClose;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = KAVRI_CLIENT_WINDOW_CLASS;
    if (!RegisterClassW(&windowClass)) return 3;
    HWND window = CreateWindowW(KAVRI_CLIENT_WINDOW_CLASS, L"Client double", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                NULL, NULL, instance, NULL);
    if (!window) return 4;
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
