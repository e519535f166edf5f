// Implements platform/timer_calls.h over GLib timeout sources on the main loop; reports OnTimerElapsed.
#include <glib.h>

#include <array>

#include "platform/events.h"
#include "platform/timer_calls.h"

namespace {

struct GlibTimers {
    std::array<guint, kCoreTimerCount> sources{};  // 0 where the timer does not run
    bool isEnded = false;
};

GlibTimers gTimers;

guint& SourceOf(CoreTimer timer) { return gTimers.sources[static_cast<std::size_t>(timer)]; }

gboolean OnSourceDue(gpointer data) {
    const auto timer = static_cast<CoreTimer>(GPOINTER_TO_INT(data));
    SourceOf(timer) = 0;
    OnTimerElapsed(timer);
    return G_SOURCE_REMOVE;
}

// GDK hands the main loop one event per dispatch at the default priority: only the idle priority waits for every
// queued event. The bounds keep the default, so that a steady stream of events cannot hold them off.
gint PriorityOf(CoreTimer timer) {
    return timer == CoreTimer::PendingShape ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_DEFAULT;
}

}  // namespace

void TimerStart(CoreTimer timer, int milliseconds) {
    if (gTimers.isEnded) return;
    TimerStop(timer);
    SourceOf(timer) = g_timeout_add_full(PriorityOf(timer), static_cast<guint>(milliseconds > 0 ? milliseconds : 0),
                                         OnSourceDue, GINT_TO_POINTER(static_cast<int>(timer)), nullptr);
}

void TimerStop(CoreTimer timer) {
    guint& source = SourceOf(timer);
    if (source != 0) g_source_remove(source);
    source = 0;
}

bool TimerIsRunning(CoreTimer timer) { return SourceOf(timer) != 0; }

void TimersEnd() {
    for (int i = 0; i < kCoreTimerCount; ++i) TimerStop(static_cast<CoreTimer>(i));
    gTimers.isEnded = true;
}
