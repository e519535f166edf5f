/*
 * Moves the session bus address out of this process's environment into gSessionBusAddress, so that
 * later children do not inherit it, and puts it back only in the environment built for desktop
 * programs.
 */
#include "app/session_bus_linux.h"

#include <string>

#include "app/display_session_gtk.h"

namespace {

constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";

std::string gSessionBusAddress;

}  // namespace

void HideSessionBusFromChildren() {
    const char* address = g_getenv(kSessionBusVariable);
    if (!address) return;
    gSessionBusAddress = address;
    g_unsetenv(kSessionBusVariable);
}

bool IsNameOwned(GDBusConnection* bus, const char* name) {
    // Blocks the caller for at most 1000 ms.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    // An error or a timeout counts as not owned.
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

gchar** DesktopChildEnvironment() {
    // g_get_environ returns a copy, so this process's own environment stays as it is; the caller
    // frees the result with g_strfreev.
    gchar** environment = WithSessionDisplayBackend(g_get_environ());
    if (gSessionBusAddress.empty()) return environment;
    return g_environ_setenv(environment, kSessionBusVariable, gSessionBusAddress.c_str(), TRUE);
}
