// The Win32 main window: its class, its procedure, and the handle the other Win32 files need. The core's view of
// the window is platform/window_calls.h.
#pragma once

#include <windows.h>

#include <functional>

#include "window/keys_win32.h"

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetMainWindowHandle(HWND window);
HWND MainWindowHandle();
// Runs `task` from the main window's message loop, after the caller has returned: what blocks or runs a loop of
// its own (a message box, the shell) never runs inside a WebView2 handler, which must not re-enter the runtime.
// A task still waiting when the window goes is dropped.
void PostToMessageLoop(std::function<void()> task);
