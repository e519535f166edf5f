// Asking the running instance over the session bus, for the core's second start (app/second_start.h).
// GApplication hands "activate" over by itself, but without a bound a player would accept: its registration first
// asks the primary for its actions (org.gtk.Actions.DescribeAll) with D-Bus's default timeout, so against a
// stopped or hung primary a second start waited 25 s and ended with 1 ("Failed to register: Timeout was reached"
// on stderr, measured with tests/e2e/test_single_instance.py's stopped client), logging nothing. The same question
// is asked here first, within the core's bound; an answer means GApplication's own will be answered as well.
#pragma once

#include <gio/gio.h>

#include "app/second_start.h"

// The asks and waits of a second start against the owner of `applicationId` on `bus` (both outlive the calls).
// Implements ask and waitForEnd; never reports NoWindowYet: a primary takes the activation once its main loop
// runs, and makes its window for it if it has none yet.
RunningInstanceCalls RunningInstanceOnBus(GDBusConnection* bus, const char* applicationId);
