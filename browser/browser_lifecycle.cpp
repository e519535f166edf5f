#include "browser/browser_lifecycle.h"

#include <deque>

#include "base/clock.h"
#include "base/shell_state.h"
#include "base/test_bounds.h"
#include "browser/browser_memory.h"
#include "browser/failure_page.h"
#include "browser/navigation_tracker.h"
#include "browser/page_bridge.h"
#include "browser/page_hang.h"
#include "browser/storage_settle.h"
#include "browser/visibility_once.h"
#include "config/app_config.h"
#include "log/log.h"
#include "log/log_repeats.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"
#include "window/geometry.h"

const wchar_t kStartupFailureCaption[] = L"启动失败";
const wchar_t kProcessFailedLog[] = L"WebView2 process failed";
const wchar_t kProcessFailureKindLog[] = L"Failed process kind: ";
const wchar_t kRestartsExhaustedLog[] = L"WebView2 browser process keeps exiting; not restarted";
// The page behind the letterbox bars, and the control before the game's first frame: one black.
const BrowserColor kLetterboxColor = {0, 0, 0};

namespace {

// When each automatic restart of the browser began, oldest first; only those inside the window are kept.
std::deque<std::int64_t> gRestartTimes;

// Whether a start is watched by its bound (browser_lifecycle's own).
enum class StartWait {
    Idle,     // no start under way, or it completed or failed
    Waiting,  // the bound runs
    GaveUp,   // the bound passed before the control was in the window: later stages go no further
};
StartWait gStartWait = StartWait::Idle;

void EndStartWait() {
    if (gStartWait != StartWait::Waiting) return;
    gStartWait = StartWait::Idle;
    TimerStop(CoreTimer::StartBound);
}

}  // namespace

std::wstring DocumentScript() { return std::wstring(kVisibilityOnceScript) + L"\n" + kStorageSettleScript; }

std::wstring PageScript() { return kOrientationScript; }

BrowserStartOptions ShellBrowserOptions() {
    return {gShellState.profileFolder, DocumentScript(), PageScript(), kLetterboxColor, kMaxPageMessageLength, PageMemoryLimitMiB(),
            gShellState.rendering, gAppConfig.gameTitle, kPageMessageCrossingMs};
}

void StartBrowser() {
    gStartWait = StartWait::Waiting;
    TimerStart(CoreTimer::StartBound, BoundShortenedByTests(kBrowserStartBoundMs, kStartBoundTestVariable));
    BrowserStart(ShellBrowserOptions());
}

bool MayBrowserStartContinue() {
    return gShellState.closeStage == CloseStage::Open && gStartWait != StartWait::GaveUp;
}

void OnStartBoundElapsed() {
    if (gStartWait != StartWait::Waiting) return;
    const BrowserStartStep waiting = BrowserStartWaitingStep();
    if (gShellState.browser == BrowserState::Running) {
        gStartWait = StartWait::Idle;
        WriteLog(waiting.step + L" failed: " + std::to_wstring(kStartTimedOutCode));
        ShowErrorPage(kLoadFailedTitle, kLoadFailedText);
        return;
    }
    gStartWait = StartWait::GaveUp;
    OnBrowserStartFailed(waiting.failure, waiting.step, kStartTimedOutCode);
}

void ForgetBrowserRestarts() { gRestartTimes.clear(); }

void ForgetBrowserStart() { gStartWait = StartWait::Idle; }

namespace {

// A closed control loads nothing more: its watch ends with it.
void CloseControl() {
    StopWatchingLoads();
    BrowserClose();
}

}  // namespace

void CloseBrowser() {
    // The counts of lines left out are written before the run ends.
    FlushLogRepeats();
    ForgetPageHang();
    if (!HasBrowser()) return;
    gShellState.browser = BrowserState::None;
    CloseControl();
}

bool ShutDownBrowser() {
    FlushLogRepeats();
    ForgetPageHang();
    if (!HasBrowser()) return false;
    gShellState.browser = BrowserState::None;
    StopWatchingLoads();
    return BrowserShutDown();
}

void OnBrowserCreated() {
    gShellState.browser = BrowserState::Running;
    gShellState.browserBounds.reset();
    ForgetNavigations();
    ForgetPageHang();
    // The control gets its place before the first document exists, and the keys at once: a player should not have
    // to click into the game first. A window that is minimised or covered already shows its page when it comes
    // back.
    FitBrowserToWindow();
    if (gShellState.isMinimized || gShellState.cover == WindowCover::Covered) {
        BrowserSetVisible(BrowserVisibility::Hidden);
    } else {
        BrowserFocus();
    }
}

void OnBrowserStarted() {
    EndStartWait();
    // A control brought back after its browser process died shows the failure page it owes; the player's "retry"
    // then loads the game (no automatic retry).
    if (gShellState.page == PageState::FailurePagePending) {
        ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
        return;
    }
    NavigateToGame();
}

// The log lines come first (the step's, then the cause's where the code names one), then the box with the cause's
// message (browser/start_failure.cpp). Nothing is retried. A control that exists (the one a failed restart was
// to replace, or one whose set-up failed) is closed: it would show nothing anyway.
void OnBrowserStartFailed(BrowserStartFailure failure, const std::wstring& failedStep, std::int32_t code) {
    EndStartWait();
    WriteLog(failedStep + L" failed: " + std::to_wstring(code));
    const std::wstring causeLine = StartFailureCauseLog(failure, code, gShellState.profileFolder);
    if (!causeLine.empty()) WriteLog(causeLine);
    if (gShellState.browser != BrowserState::None) {
        gShellState.browser = BrowserState::None;
        CloseControl();
    }
    // Refused because the session ends: no box. The session's answer comes next: it ends (the window closes), or it
    // goes on and the game is brought up again (app/close_sequence.cpp, OnSessionEndCancelled).
    if (failure == BrowserStartFailure::SessionEnding) {
        gShellState.sessionEnd = SessionEnd::Queried;
        return;
    }
    ShowErrorBox(kStartupFailureCaption, StartFailureMessage(failure, code, gShellState.profileFolder));
}

namespace {

// Whether the player has lost the page. A helper process (GPU, utility) is brought back by the engine itself, a
// frame's process can exit while the page lives on, and a hanging page is reported again and again while a long
// script runs and may well come back: the game stays in all of these (a hang that lasts has a bound of its own,
// browser/page_hang.cpp).
bool IsPageLost(BrowserProcessFailure failure) {
    switch (failure) {
        case BrowserProcessFailure::BrowserProcessExited:
        case BrowserProcessFailure::PageProcessExited:
            return true;
        default:
            break;
    }
    return false;
}

// Whether one more automatic restart fits in the cap; counts it when it does.
bool TakeRestart() {
    const std::int64_t now = MonotonicMilliseconds();
    while (!gRestartTimes.empty() && now - gRestartTimes.front() >= kBrowserRestartWindowMs) gRestartTimes.pop_front();
    if (static_cast<int>(gRestartTimes.size()) >= kMaxBrowserRestarts) return false;
    gRestartTimes.push_back(now);
    return true;
}

}  // namespace

void OnProcessFailed(BrowserProcessFailure failure) {
    // The first line stays word for word what operators' alerts match; which process it was follows on its own.
    WriteLog(kProcessFailedLog);
    WriteLog(kProcessFailureKindLog + std::to_wstring(static_cast<std::int32_t>(failure)));
    // While the window closes, a page whose process went has nothing left to unload: nothing is brought back.
    if (gShellState.closeStage != CloseStage::Open) {
        OnReleasedPageGone();
        return;
    }
    if (failure == BrowserProcessFailure::PageUnresponsive) NotePageHangReport();
    if (!IsPageLost(failure)) return;
    ForgetPageHang();
    gShellState.page = PageState::None;
    // The session is asked to end, and the runtime's processes end with the question: nothing is brought up now (a
    // start fails while the session ends); the control goes, and if the session goes on, the game comes back
    // (app/close_sequence.cpp, OnSessionEndCancelled).
    if (gShellState.sessionEnd == SessionEnd::Queried) {
        gShellState.browser = BrowserState::None;
        CloseControl();
        return;
    }
    // A control whose browser process exited is closed for good: it shows nothing and never sends "retry". A new
    // one is brought up, which shows the failure page instead.
    if (failure == BrowserProcessFailure::BrowserProcessExited) {
        // A browser that dies again and again is not brought back forever: past the cap the closed control is let
        // go and the player is asked to start the client again.
        if (!TakeRestart()) {
            WriteLog(kRestartsExhaustedLog);
            gShellState.browser = BrowserState::None;
            CloseControl();
            ShowErrorBox(kStartupFailureCaption, kControllerFailedMessage);
            return;
        }
        gShellState.browser = BrowserState::Restarting;
        gShellState.page = PageState::FailurePagePending;
        StartBrowser();
        return;
    }
    ShowErrorPage(kProcessFailedTitle, kProcessFailedText);
}
