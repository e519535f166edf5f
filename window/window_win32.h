// The Win32 main window: its class, its procedure, and the handle the other Win32 files need. The core's view of
// the window is window/main_window.h.
#pragma once

#include <windows.h>

#include "window/keys_win32.h"

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetMainWindowHandle(HWND window);
HWND MainWindowHandle();
