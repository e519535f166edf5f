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

gchar** DesktopChildEnvironment() {
    gchar** environment = WithSessionDisplayBackend(g_get_environ());
    if (gSessionBusAddress.empty()) return environment;
    return g_environ_setenv(environment, kSessionBusVariable, gSessionBusAddress.c_str(), TRUE);
}
