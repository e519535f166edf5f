#include "app/display_session_gtk.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include "app/display_session.h"

// Last. Quirk (X11): its headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

namespace {

constexpr char kBackendVariable[] = "GDK_BACKEND";

DisplayEnvironment gSession;
bool gIsBackendReplaced = false;

}  // namespace

void ChooseDisplayBeforeGtk() {
    const char* xDisplay = g_getenv("DISPLAY");
    const char* backend = g_getenv(kBackendVariable);
    gSession.xDisplay = xDisplay ? xDisplay : "";
    if (backend) gSession.gdkBackend = backend;
    // GDK_BACKEND, when set, outranks the allowed list; the allowed list keeps X11 first when it is not.
    gdk_set_allowed_backends("x11,*");
    if (const auto backends = ChooseGdkBackends(gSession)) {
        g_setenv(kBackendVariable, backends->c_str(), TRUE);
        gIsBackendReplaced = true;
    }
}

void ReportOpenedDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    DisplayServer opened = DisplayServer::Other;
    if (display && GDK_IS_X11_DISPLAY(display)) opened = DisplayServer::X11;
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) opened = DisplayServer::Wayland;
    OnDisplayOpened(opened, gSession);
}

gchar** WithSessionDisplayBackend(gchar** environment) {
    if (!gIsBackendReplaced || !gSession.gdkBackend) return environment;
    return g_environ_setenv(environment, kBackendVariable, gSession.gdkBackend->c_str(), TRUE);
}
