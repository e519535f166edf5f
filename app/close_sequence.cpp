#include "app/close_sequence.h"

#include "app/shell_state.h"
#include "browser/navigation_tracker.h"
#include "log/log.h"
#include "window/main_window.h"
#include "window/window_placement.h"

const wchar_t kPageUnloadTimedOutLog[] = L"Page did not unload in time; closing";

namespace {

// The window goes; its destruction closes the control and ends the main loop with 0.
void FinishClose() {
    gShellState.closeStage = CloseStage::Closed;
    WindowDestroy();
}

}  // namespace

// A second request while the page unloads is ignored: the bound ends the wait soon anyway, and closing at once
// would cut off the save the first request is waiting for.
void OnCloseRequested() {
    if (gShellState.closeStage != CloseStage::Open) return;
    // The window's place is kept for the next start while the window still has one.
    SaveWindowPlacement();
    if (!HasBrowser()) {
        FinishClose();
        return;
    }
    gShellState.closeStage = CloseStage::UnloadingPage;
    // The bound runs before the unload starts: a backend may report the unload before BrowserUnloadPage returns.
    WindowStartCloseTimer(kPageUnloadBoundMilliseconds);
    if (!UnloadPageForClose()) FinishClose();
}

void OnPageUnloaded() {
    if (gShellState.closeStage != CloseStage::UnloadingPage) return;
    FinishClose();
}

void OnCloseTimerElapsed() {
    if (gShellState.closeStage != CloseStage::UnloadingPage) return;
    WriteLog(kPageUnloadTimedOutLog);
    FinishClose();
}
