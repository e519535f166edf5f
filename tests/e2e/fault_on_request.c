/* Test-only, preloaded into the client by test_crash_reports.py: a real fault on the client's main thread, from
   within its main loop, once the file "fault-now" appears in the client's working folder. A player's client never
   loads it. */
#define _GNU_SOURCE
#include <errno.h>
#include <glib.h>
#include <string.h>

/* The address the fault writes to; the test looks for it in the report. */
#define FAULT_ADDRESS 0xdead0

static gboolean fault_when_asked(gpointer unused) {
    (void)unused;
    if (!g_file_test("fault-now", G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
    *(volatile int*)FAULT_ADDRESS = 1;
    return G_SOURCE_REMOVE;
}

/* LD_PRELOAD reaches the engine's processes too: only the client itself faults. */
__attribute__((constructor)) static void watch_for_the_request(void) {
    if (strcmp(program_invocation_short_name, "kavri-game-client") != 0) return;
    g_timeout_add(50, fault_when_asked, NULL);
}
