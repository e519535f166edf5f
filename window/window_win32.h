// The Win32 main window: its class name and procedure (the window down-calls are in window/window_ops.h).
#pragma once

#include <windows.h>

constexpr wchar_t kMainWindowClassName[] = L"KavriGameClientWindow";

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
