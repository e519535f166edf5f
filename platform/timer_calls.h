// The core's timers: the down-calls that start and stop them. Each platform runs them on its main loop
// (base/timers_gtk.cpp, base/timers_win32.cpp); tests/fakes/fake_timers.cpp records them and a test fires them. When
// one is due the platform reports OnTimerElapsed (platform/events.h), which app/timer_events.cpp hands to its owner.
#pragma once

// Each timer has one owner, which alone starts, stops and hears it.
enum class CoreTimer {
    CloseBound,    // the close sequence's bound on the page's unload and the engine's end (app/close_sequence.cpp)
    FailureRetry,  // the failure page's own retry (browser/failure_page.cpp)
    ServerCheck,   // the failure page's next connection check of the game's server (browser/failure_page.cpp)
    LoadWatch,     // the bound on a load of the host's (browser/navigation_tracker.cpp)
    StartBound,    // the bound on a control's start (browser/browser_lifecycle.cpp)
    PageHangBound,  // the bound on a page that does not answer (browser/page_hang.cpp)
    // The shape asked for last (window/geometry.cpp): due only once the main loop has handled the events queued
    // before it, so a burst of turns and page messages costs one.
    PendingShape,
};
inline constexpr int kCoreTimerCount = static_cast<int>(CoreTimer::PendingShape) + 1;  // the last one stays last

// OnTimerElapsed(timer) comes once, `milliseconds` from now, unless the timer is stopped or started again first
// (starting a running timer replaces it). After the main window has gone no timer comes.
void TimerStart(CoreTimer timer, int milliseconds);
void TimerStop(CoreTimer timer);
// Started, and neither due yet nor stopped.
bool TimerIsRunning(CoreTimer timer);
// The main window has gone: every timer stops, and none starts again.
void TimersEnd();
