// Handing over to the instance that already runs: a second start brings the first one's window to the front and
// ends. Windows lets only the foreground process move another window to the front, so the second process (which
// is in the foreground, having just been started by the player) grants the first one that right first.
#pragma once

#include <windows.h>

// The Win32 calls the hand-over makes, so a test can watch them; the program passes Windows' own.
struct InstanceHandOverCalls {
    BOOL(WINAPI* allowSetForegroundWindow)(DWORD processId) = AllowSetForegroundWindow;
    BOOL(WINAPI* postMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = PostMessageW;
};

// Grants the process that owns `running` the right to come to the front, then asks it to with `message`. False
// when there is no such window or the message could not be posted.
bool HandOverToRunningInstance(HWND running, UINT message, const InstanceHandOverCalls& calls = {});
