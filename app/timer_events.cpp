// The core's timers, handed to their owners (platform/timer_calls.h names each owner).
#include "app/close_sequence.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/navigation_tracker.h"
#include "browser/page_hang.h"
#include "platform/events.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"
#include "window/geometry.h"

void OnTimerElapsed(CoreTimer timer) {
    switch (timer) {
        case CoreTimer::CloseBound:
            OnCloseTimerElapsed();
            break;
        case CoreTimer::FailureRetry:
            OnRetryTimerElapsed();
            break;
        case CoreTimer::ServerCheck:
            OnServerCheckTimerElapsed();
            break;
        case CoreTimer::LoadWatch:
            OnLoadWatchElapsed();
            break;
        case CoreTimer::StartBound:
            OnStartBoundElapsed();
            break;
        case CoreTimer::PageHangBound:
            OnPageHangBoundElapsed();
            break;
        case CoreTimer::PendingShape:
            // The answer that settles the window reports it normal, and the shape is applied then. One request at a
            // time, so that the answers to a burst's turns cannot be taken for one another.
            if (!WindowAwaitsWindowManager()) ApplyPendingShape();
            break;
    }
}
