// Process entry under Linux: one GtkApplication per session, the main window, the browser start-up, the main loop.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "app/product_names.h"
#include "app/shell_startup.h"
#include "browser/browser_lifecycle.h"
#include "log/log.h"
#include "window/commands.h"
#include "window/window_gtk.h"

namespace {

// D-Bus uniqueness: a second start in the same session hands "activate" to the running one and ends with 0.
constexpr char kApplicationId[] = KAVRI_APPLICATION_ID;

int gExitCode = 0;

// Only the primary instance gets "activate": first from its own start, then from every later start.
void OnActivate(GtkApplication* application, gpointer) {
    if (HasMainWindow()) {
        BringMainWindowToFront();
        return;
    }
    PrepareShell();
    // The X11 class names the program (GTK sets a default while it starts, so this comes after).
    gdk_set_program_class(KAVRI_PROGRAM_CLASS);
    if (!CreateMainWindow(application)) {
        WriteLog(L"CreateWindow failed");
        gExitCode = 1;
        g_application_quit(G_APPLICATION(application));
        return;
    }
    ShowMainWindow();
    StartBrowser();
}

// SIGTERM (the end of the session, a service manager) and SIGINT close the window as the player would, so the
// page saves first. Before the window exists there is nothing to save.
gboolean OnTerminationSignal(gpointer application) {
    if (HasMainWindow()) {
        OnCloseRequested();
    } else {
        g_application_quit(G_APPLICATION(application));
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    // Placing and centring the window needs X11; under Wayland, XWayland provides it.
    gdk_set_allowed_backends("x11,*");
    g_set_prgname("kavri-game-client");
#if GLIB_CHECK_VERSION(2, 74, 0)
    GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
#else
    GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_FLAGS_NONE);
#endif
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), nullptr);
    g_unix_signal_add(SIGTERM, OnTerminationSignal, application);
    g_unix_signal_add(SIGINT, OnTerminationSignal, application);
    // No command line: the program takes no options.
    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return gExitCode != 0 ? gExitCode : status;
}
