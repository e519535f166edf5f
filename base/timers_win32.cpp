// Implements platform/timer_calls.h over thread timers (SetTimer without a window, each with its own procedure, which
// the message loop's DispatchMessage calls); reports OnTimerElapsed. WM_TIMER is made only once the thread's queue
// holds nothing else, so every timer, the shape's among them, waits for the events queued before it.
#include <windows.h>

#include <array>

#include "platform/events.h"
#include "platform/timer_calls.h"

namespace {

struct ThreadTimers {
    std::array<UINT_PTR, kCoreTimerCount> ids{};  // 0 where the timer does not run
    bool isEnded = false;
};

ThreadTimers gTimers;

UINT_PTR& IdOf(CoreTimer timer) { return gTimers.ids[static_cast<std::size_t>(timer)]; }

void CALLBACK OnThreadTimer(HWND, UINT, UINT_PTR id, DWORD) {
    for (int i = 0; i < kCoreTimerCount; ++i) {
        const auto timer = static_cast<CoreTimer>(i);
        if (IdOf(timer) != id) continue;
        TimerStop(timer);  // a thread timer repeats until killed
        OnTimerElapsed(timer);
        return;
    }
    KillTimer(nullptr, id);  // one killed already, whose message was queued
}

}  // namespace

void TimerStart(CoreTimer timer, int milliseconds) {
    if (gTimers.isEnded) return;
    TimerStop(timer);
    // Below USER_TIMER_MINIMUM the system takes the minimum.
    IdOf(timer) = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), &OnThreadTimer);
}

void TimerStop(CoreTimer timer) {
    UINT_PTR& id = IdOf(timer);
    if (id != 0) KillTimer(nullptr, id);
    id = 0;
}

bool TimerIsRunning(CoreTimer timer) { return IdOf(timer) != 0; }

void TimersEnd() {
    for (int i = 0; i < kCoreTimerCount; ++i) TimerStop(static_cast<CoreTimer>(i));
    gTimers.isEnded = true;
}
