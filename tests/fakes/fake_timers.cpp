// Test double only: the core's timers, recorded where the tests read them (the window's calls for the close's bound
// and the failure page's retry, the browser's for the load watch) and fired by the test itself. The shape's timer
// comes at once unless the test holds the main loop (FakeWindow::isLoopHeld); RunFakeLoopTurn lets it come then.
#include <array>
#include <string>

#include "platform/events.h"
#include "platform/timer_calls.h"
#include "tests/fakes/fakes.h"

namespace {

// No time passes here: a start sets a flag and notes the requested milliseconds in the window or
// browser fake, where tests read them. The shape's timer is the one this code fires itself,
// through RunFakeLoopTurn, which also clears its flag. The other flags stay set until TimerStop,
// TimersEnd or a reset.
struct FakeTimers {
    std::array<bool, kCoreTimerCount> running{};
    bool isEnded = false;
};

FakeTimers gTimers;

// The enum value is the index, which holds as long as PendingShape stays the last enumerator,
// since the array's size comes from it.
bool& Running(CoreTimer timer) { return gTimers.running[static_cast<std::size_t>(timer)]; }

}  // namespace

// Also lifts `isEnded`, so timers can start again after a test that ended them.
void ResetFakeTimers() { gTimers = FakeTimers{}; }

void TimerStart(CoreTimer timer, int milliseconds) {
    // A start after the end leaves no trace: no flag, no recorded call, no duration.
    if (gTimers.isEnded) return;
    Running(timer) = true;
    switch (timer) {
        case CoreTimer::CloseBound:
            gFakeWindow.calls.push_back(L"start close timer " + std::to_wstring(milliseconds));
            break;
        case CoreTimer::FailureRetry:
            gFakeWindow.calls.push_back(L"start retry timer " + std::to_wstring(milliseconds));
            gFakeWindow.retryTimerMs = milliseconds;
            break;
        case CoreTimer::ServerCheck:
            gFakeWindow.serverCheckTimerMs = milliseconds;
            break;
        case CoreTimer::LoadWatch:
            gFakeBrowser.calls.push_back(L"StartLoadWatch " + std::to_wstring(milliseconds));
            gFakeBrowser.loadWatchMs = milliseconds;
            break;
        case CoreTimer::StartBound:
            gFakeBrowser.startBoundMs = milliseconds;
            break;
        case CoreTimer::PageHangBound:
            gFakeBrowser.pageHangBoundMs = milliseconds;
            // With the fake clock at 1000000, a bound of 5000 is due at 1005000. Stopping leaves
            // this value in place, so read it only while `pageHangBoundMs` is not 0.
            gFakeBrowser.pageHangBoundDueMs = gFakeNowMs + milliseconds;
            break;
        case CoreTimer::PendingShape:
            // Counted before the turn, which sets it back to 0, so the count builds up only while
            // the loop is held. Three held starts give 3, and the next turn reports once. The
            // running flag must already be set here, or the turn would return without reporting.
            ++gFakeWindow.shapeRequests;
            if (!gFakeWindow.isLoopHeld) RunFakeLoopTurn();
            break;
    }
}

void TimerStop(CoreTimer timer) {
    Running(timer) = false;
    switch (timer) {
        case CoreTimer::FailureRetry:
            // Recorded even when no retry timer was running.
            gFakeWindow.calls.push_back(L"stop retry timer");
            gFakeWindow.retryTimerMs = 0;
            break;
        case CoreTimer::ServerCheck:
            gFakeWindow.serverCheckTimerMs = 0;
            break;
        case CoreTimer::LoadWatch:
            gFakeBrowser.calls.push_back(L"StopLoadWatch");
            gFakeBrowser.loadWatchMs = 0;
            break;
        case CoreTimer::StartBound:
            gFakeBrowser.startBoundMs = 0;
            break;
        case CoreTimer::PageHangBound:
            gFakeBrowser.pageHangBoundMs = 0;
            break;
        // These two only lose their flag; a stopped shape also keeps its request count until a
        // later turn that fires.
        case CoreTimer::CloseBound:
        case CoreTimer::PendingShape:
            break;
    }
}

bool TimerIsRunning(CoreTimer timer) { return Running(timer); }

void TimersEnd() {
    gTimers.running = {};
    gTimers.isEnded = true;
}

void RunFakeLoopTurn() {
    if (!Running(CoreTimer::PendingShape)) return;
    // Cleared before the report, so that a shape asked for again from within the handler keeps its
    // new flag.
    Running(CoreTimer::PendingShape) = false;
    gFakeWindow.shapeRequests = 0;
    OnTimerElapsed(CoreTimer::PendingShape);
}
