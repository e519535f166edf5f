// GDK's side of the choice of display server (app/display_session.h): the session's environment before GTK
// starts, the backend list given to GDK, and the display GDK opened.
#pragma once

#include <glib.h>

// Before GTK opens its display: puts the core's backend list into GDK_BACKEND (the engine's processes inherit it,
// so they open the same display server), keeping the session's own value for the desktop's programs.
void ChooseDisplayBeforeGtk();
// Once the display is open and the log is there: tells the core which display server GDK opened.
void ReportOpenedDisplay();
// The environment `environment` with the session's own GDK_BACKEND back in place, for a program of the desktop's
// (the player's browser). Takes ownership of `environment`, as g_environ_setenv does.
gchar** WithSessionDisplayBackend(gchar** environment);
