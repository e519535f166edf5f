#include "app/instance_win32.h"

HandOver HandOverToRunningInstance(HWND running, UINT message, LRESULT takenAnswer, const InstanceHandOverCalls& calls) {
    if (!running) return HandOver::RunningClosing;
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    // Refused when this process is not in the foreground itself; the request is sent all the same, and the window
    // is then at least restored and flashes in the task bar.
    if (processId != 0) calls.allowSetForegroundWindow(processId);
    // Sent, not posted: the answer says whether the window took the start or is on its way out.
    DWORD_PTR answer = 0;
    if (!calls.sendMessageTimeout(running, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandOverAnswerTimeoutMs,
                                  &answer)) {
        // A window destroyed while it was asked belongs to an instance on its way out; one still there is hung
        // (SMTO_ABORTIFHUNG gives up at once on a thread that has not fetched a message for 5 s) or too slow.
        return IsWindow(running) ? HandOver::NotAnswering : HandOver::RunningClosing;
    }
    return static_cast<LRESULT>(answer) == takenAnswer ? HandOver::Taken : HandOver::RunningClosing;
}
