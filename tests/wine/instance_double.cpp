// Test-only: stands for a first client caught in its start, after it took the single-instance mutex and before its
// window exists (in the real client that moment lasts a few milliseconds; a test cannot hold it there).
// Takes the mutex and prints "held". Then reads commands, one a line, on standard input:
//   window   makes a window of the client's class that takes a second start as the client's does (it answers the
//            hand-over message with the client's "taken" answer) and prints "taken" for each hand-over
//   end      ends, as a client that fails before its window would: the mutex is abandoned
// It prints each line as it does it, and ends at the end of its input too.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "window/keys_win32.h"

namespace {

constexpr UINT kMakeWindowCommand = WM_APP + 1;
constexpr UINT kEndCommand = WM_APP + 2;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

LRESULT CALLBACK FirstInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kActivateInstanceMessage) {
        Say("taken");
        return kSecondStartTaken;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Standard input is read on a thread of its own, so the window's thread keeps fetching messages.
DWORD WINAPI ReadCommands(LPVOID mainThread) {
    const DWORD threadId = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread));
    char line[64];
    while (std::fgets(line, sizeof(line), stdin)) {
        if (std::strncmp(line, "window", 6) == 0) PostThreadMessageW(threadId, kMakeWindowCommand, 0, 0);
        if (std::strncmp(line, "end", 3) == 0) break;
    }
    PostThreadMessageW(threadId, kEndCommand, 0, 0);
    return 0;
}

}  // namespace

int wmain() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\" KAVRI_WIDE(KAVRI_INSTANCE_MUTEX_NAME));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        Say("not held");
        return 1;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FirstInstanceProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMainWindowClassName;
    RegisterClassW(&windowClass);
    MSG message{};
    // The thread's message queue exists before the reader may post to it.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    Say("held");
    CreateThread(nullptr, 0, ReadCommands, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0,
                 nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kMakeWindowCommand) {
            CreateWindowExW(0, kMainWindowClassName, L"instance double", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                            nullptr, windowClass.hInstance, nullptr);
            Say("window");
        } else if (message.message == kEndCommand) {
            Say("end");
            // Ends holding the mutex: Windows hands it on abandoned, as for a client that fails in its start.
            ExitProcess(0);
        }
        DispatchMessageW(&message);
    }
    return 0;
}
