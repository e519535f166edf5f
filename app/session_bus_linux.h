// The session bus and the processes the program starts. WebKit's processes inherit the program's environment;
// those that find the session bus there connect to it (settings, proxies), and GIO ends a process whose session
// bus goes away: at a logout the network process would die before it has written the game's storage. So the
// engine's processes are started without the bus's address, while the program keeps its own connection, and the
// player's browser, started from the program, is given the address back.
#pragma once

#include <gio/gio.h>
#include <glib.h>

// Takes the session bus's address out of the environment that later processes inherit (once the program's own
// connection to the bus is made, before the engine starts any process).
void HideSessionBusFromChildren();
// Whether a program already owns `name` on the bus (one round trip); false when the bus cannot say.
bool IsNameOwned(GDBusConnection* bus, const char* name);
// The environment for a process of the desktop's own (the player's browser): the program's, with the session bus's
// address and the session's own GDK_BACKEND. Free with g_strfreev.
gchar** DesktopChildEnvironment();
