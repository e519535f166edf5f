#include "app/close_sequence.h"

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/navigation_tracker.h"
#include "browser/script_dialogs.h"
#include "log/log.h"
#include "platform/browser_calls.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"
#include "window/window_placement.h"

const wchar_t kPageUnloadTimedOutLog[] = L"Page did not unload in time; closing";
const wchar_t kEngineShutdownTimedOutLog[] = L"Browser did not shut down in time; exiting";
const wchar_t kSavingBeforeSessionEndsReason[] = L"正在保存游戏进度";

namespace {

// The window goes; its destruction ends the main loop with 0.
void FinishClose() {
    gShellState.closeStage = CloseStage::Closed;
    WindowDestroy();
}

// The page has gone (or its bound has passed): the engine writes what the page stored, then the window goes.
void ShutDownEngine() {
    gShellState.closeStage = CloseStage::ShuttingDownEngine;
    TimerStart(CoreTimer::CloseBound, kEngineShutdownBoundMilliseconds);
    if (!ShutDownBrowser()) FinishClose();
}

}  // namespace

// A second request while the close runs is ignored: the bounds end it soon anyway, and closing at once would cut
// off the save the first request is waiting for.
void OnCloseRequested() {
    if (gShellState.closeStage != CloseStage::Open) return;
    DismissScriptDialogForClose();
    // The window's place is kept for the next start while the window still has one.
    SaveWindowPlacement();
    // The player asked the window to go: it goes from the screen now, not when the engine is done.
    WindowHide();
    if (!HasBrowser()) {
        FinishClose();
        return;
    }
    gShellState.closeStage = CloseStage::UnloadingPage;
    // The bound runs before the unload starts: a backend may report the unload before BrowserUnloadPage returns.
    TimerStart(CoreTimer::CloseBound, kPageUnloadBoundMilliseconds);
    if (!UnloadPageForClose(&OnPageUnloaded)) ShutDownEngine();
}

// Microsoft's documentation: a program answers the question at once and ends only when the session does. The page is
// hidden meanwhile, so that a game saves on visibilitychange while the other programs are asked. Quirk (WebView2):
// the runtime's own processes end at the question, whatever the answer (WebView2 feedback #3700, #3620, #3574): the
// page may be gone before the answer comes.
void OnSessionEndQueried() {
    if (gShellState.closeStage != CloseStage::Open || gShellState.sessionEnd == SessionEnd::Queried) return;
    gShellState.sessionEnd = SessionEnd::Queried;
    if (HasBrowser()) BrowserSetVisible(BrowserVisibility::Hidden);
}

// A page that is still there shows again (unless the window is minimised or covered); one whose engine ended with the
// question is brought up afresh with the game, now that processes may start again.
void OnSessionEndCancelled() {
    if (gShellState.sessionEnd != SessionEnd::Queried) return;
    gShellState.sessionEnd = SessionEnd::None;
    if (gShellState.closeStage != CloseStage::Open) return;
    if (!HasBrowser()) {
        gShellState.page = PageState::None;
        StartBrowser();
        return;
    }
    if (!gShellState.isMinimized && gShellState.cover != WindowCover::Covered) {
        BrowserSetVisible(BrowserVisibility::Visible);
    }
}

void OnPageUnloaded() {
    if (gShellState.closeStage != CloseStage::UnloadingPage) return;
    ShutDownEngine();
}

void OnBrowserShutDown() {
    if (gShellState.closeStage != CloseStage::ShuttingDownEngine) return;
    FinishClose();
}

void OnCloseTimerElapsed() {
    switch (gShellState.closeStage) {
        case CloseStage::UnloadingPage:
            WriteLog(kPageUnloadTimedOutLog);
            ShutDownEngine();
            break;
        case CloseStage::ShuttingDownEngine:
            WriteLog(kEngineShutdownTimedOutLog);
            BrowserEndProcesses();
            FinishClose();
            break;
        case CloseStage::Open:
        case CloseStage::Closed:
            break;
    }
}
