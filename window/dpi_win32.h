// The per-monitor DPI calls of Windows 10 1607 and 1703, looked up in user32 at run time: an exe that imports them
// does not start at all on Windows 10 1507 to 1607. Each falls back to what those versions have.
#pragma once

#include <windows.h>

// Per-monitor awareness (v2) for the process where the call exists; older systems keep the manifest's awareness.
void SetPerMonitorDpiAwareness();
// The window's own DPI; the system DPI where Windows has no per-window DPI.
UINT DpiForWindow(HWND window);
// The outer rectangle for a client rectangle at `dpi`; at the system DPI where Windows has no per-DPI frame.
void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);
