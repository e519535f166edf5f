// Handing over to the instance that already runs: a second start brings the first one's window to the front and
// ends. Windows lets only the foreground process move another window to the front, so the second process (which
// is in the foreground, having just been started by the player) grants the first one that right first.
#pragma once

#include <windows.h>

#include "app/second_start.h"

// How long the second start waits for the running window's answer (the core's bound).
inline constexpr UINT kHandOverAnswerTimeoutMs = kRunningInstanceAnswerMs;

// The Win32 calls the hand-over makes, so a test can watch them; the program passes Windows' own.
struct InstanceHandOverCalls {
    BOOL(WINAPI* allowSetForegroundWindow)(DWORD processId) = AllowSetForegroundWindow;
    LRESULT(WINAPI* sendMessageTimeout)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                        UINT timeout, PDWORD_PTR result) = SendMessageTimeoutW;
};

enum class HandOver {
    Taken,           // the running window came forward: this start ends
    RunningClosing,  // it is closing, or its window is gone: this start waits for it to end, then runs
    NotAnswering,    // its window is still there but gave no answer in time (its thread hangs)
};

// Grants the process that owns `running` the right to come to the front, then asks it to with `message`, whose
// answer is `takenAnswer` when the window took the start.
HandOver HandOverToRunningInstance(HWND running, UINT message, LRESULT takenAnswer,
                                   const InstanceHandOverCalls& calls = {});
