#include "app/instance_win32.h"

bool HandOverToRunningInstance(HWND running, UINT message, const InstanceHandOverCalls& calls) {
    if (!running) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    // Refused when this process is not in the foreground itself; the request is posted all the same, and the
    // window is then at least restored and flashes in the task bar.
    if (processId != 0) calls.allowSetForegroundWindow(processId);
    return calls.postMessage(running, message, 0, 0) != FALSE;
}
