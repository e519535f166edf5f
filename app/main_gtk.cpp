// Process entry under Linux: one GtkApplication per session, the main window, the browser start-up, the main loop.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "app/close_sequence.h"
#include "app/crash_handler_linux.h"
#include "app/display_session_gtk.h"
#include "app/instance_linux.h"
#include "app/second_start.h"
#include "app/session_bus_linux.h"
#include "app/shell_startup.h"
#include "app/termination_signals_linux.h"
#include "base/product_names.h"
#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/failure_page.h"
#include "browser/warm_up_webkitgtk.h"
#include "config/app_config.h"
#include "log/log.h"
#include "window/window_gtk.h"

namespace {

// D-Bus uniqueness: a second start in the same session hands "activate" to the running one and ends with 0.
constexpr char kApplicationId[] = KAVRI_APPLICATION_ID;

constexpr wchar_t kCreateWindowFailedLog[] = L"CreateWindow failed";
constexpr wchar_t kNoDisplayLog[] =
    L"No display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one that answers";

int gExitCode = 0;
// The main window, from its creation on: what the session's end is held for.
GtkWindow* gMainWindow = nullptr;

// GIO's network monitor (netlink's routes here; NetworkManager or the portal where they run) reports every change;
// only one that leaves the network available can bring a game back.
void OnNetworkChanged(GNetworkMonitor*, gboolean isAvailable, gpointer) {
    if (isAvailable) OnNetworkAvailable();
}

// GTK has opened the display (the primary instance only); no window exists yet. A start whose engine was started
// early has followed the scale already, and following it again changes nothing.
void OnStartup(GApplication*, gpointer) { FollowDesktopScale(); }

// Only the primary instance gets "activate": first from its own start, then from every later start.
void OnActivate(GtkApplication* application, gpointer) {
    if (HasMainWindow()) {
        // A window that is closing stays off the screen: its game is saving.
        if (TakesSecondStart()) BringMainWindowToFront();
        return;
    }
    AnnounceShellStart();
    ReportOpenedDisplay();
    // The X11 class names the program (GTK sets a default while it starts, so this comes after).
    gdk_set_program_class(KAVRI_PROGRAM_CLASS);
    gMainWindow = CreateMainWindow(application, gAppConfig.gameTitle, gAppConfig.gameWidth, gAppConfig.gameHeight);
    if (!gMainWindow) {
        WriteLog(kCreateWindowFailedLog);
        gExitCode = 1;
        g_application_quit(G_APPLICATION(application));
        return;
    }
    ShowMainWindow();
    g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(OnNetworkChanged), nullptr);
    StartBrowser();
}

// SIGTERM (the end of the session, a service manager), SIGINT and SIGHUP close the window as the player would, so
// the page saves first. Before the window exists there is nothing to save.
gboolean OnTerminationSignal(gpointer application) {
    if (HasMainWindow()) {
        OnCloseRequested();
    } else {
        g_application_quit(G_APPLICATION(application));
    }
    return G_SOURCE_CONTINUE;
}

// The session bus went away (a real logout ends it): the game closes as on SIGTERM. Quirk (GLib): left to itself,
// GDBus raises SIGTERM, which goes to the calling thread alone; every thread but the receiver holds it blocked
// (app/termination_signals_linux.h), so it would stay pending for good.
void OnSessionBusClosed(GDBusConnection*, gboolean, GError*, gpointer application) {
    OnTerminationSignal(application);
}

// The session is about to end (the player logs out or shuts down): the game closes as on the window manager's
// close, and the session manager is asked to wait while the page saves; the close's own bounds end the wait.
void OnQueryEnd(GtkApplication* application, gpointer) {
    if (!HasMainWindow() || gShellState.closeStage != CloseStage::Open) return;
    gtk_application_inhibit(application, gMainWindow, GTK_APPLICATION_INHIBIT_LOGOUT, "Saving the game");
    OnCloseRequested();
}

// The main loop was ended from outside the close (GTK quits the application itself when the session manager says
// the session ends or asks it to stop): the close runs to its end here, out of the main loop, before the process
// exits and WebKit's processes go with it. Its own bounds end it.
void OnShutdown(GApplication*, gpointer) {
    if (!HasMainWindow()) return;
    OnCloseRequested();
    GMainContext* context = g_main_context_default();
    while (HasMainWindow()) g_main_context_iteration(context, TRUE);
}

// WebKit's processes are launched before the registration and the window, so that their start overlaps them
// (browser/warm_up_webkitgtk.h): the settings first, which decide what the engine is given, then the program's own
// connection to the session bus, made before the bus's address leaves the environment WebKit's processes inherit
// (GApplication's registration takes the same connection), then the display. While another instance holds the
// name, this start will hand over to it: it starts no engine, and hands over as quickly as before. Two starts at
// once may both start one; the registration decides, and the one that hands over discards its engine. Returns the
// connection, or null; `isDisplayMissing` tells that no display could be opened for a start of its own,
// `isRunningElsewhere` that another instance held the name.
GDBusConnection* StartEngineEarly(bool* isDisplayMissing, bool* isRunningElsewhere) {
    LoadShellSettings();
    SetCrashReportFolder(gShellState.crashReportFolder);
    GDBusConnection* sessionBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    HideSessionBusFromChildren();
    *isRunningElsewhere = sessionBus && IsNameOwned(sessionBus, kApplicationId);
    if (*isRunningElsewhere) return sessionBus;
    *isDisplayMissing = !gtk_init_check(nullptr, nullptr);
    if (!*isDisplayMissing) {
        // The engine reads the desktop's scale and font DPI when its view is made: they are settled first.
        FollowDesktopScale();
        BrowserWarmUp(ShellBrowserOptions(), GameAddressToLoad());
    }
    return sessionBus;
}

}  // namespace

int main() {
    // Before any thread: a crash from here on leaves a report (once the data folder is known).
    InstallCrashHandler();
    HoldTerminationSignals();
    // Placing and centring the window needs X11; under Wayland, XWayland provides it.
    ChooseDisplayBeforeGtk();
    g_set_prgname("kavri-game-client");
    bool isDisplayMissing = false;
    bool isRunningElsewhere = false;
    GDBusConnection* sessionBus = StartEngineEarly(&isDisplayMissing, &isRunningElsewhere);
    // The running instance is asked within the core's bounds before GApplication hands over to it; one that does
    // not answer is not waited on (app/second_start.h). An instance that ended meanwhile leaves the start to this
    // one: the registration below makes it the primary.
    if (isRunningElsewhere && RunSecondStart(RunningInstanceOnBus(sessionBus, kApplicationId)) == SecondStart::GaveUp) {
        g_object_unref(sessionBus);
        return 0;
    }
    // No window can be made (no X display, no Wayland compositor): the log says so, as for any window that cannot be
    // made, and why, instead of GTK ending the process before the first line.
    if (isDisplayMissing) {
        AnnounceShellStart();
        WriteLog(kCreateWindowFailedLog);
        WriteLog(kNoDisplayLog);
        g_printerr("kavri-game-client: %ls\n", kNoDisplayLog);
        if (sessionBus) g_object_unref(sessionBus);
        return 1;
    }
#if GLIB_CHECK_VERSION(2, 74, 0)
    GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
#else
    GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_FLAGS_NONE);
#endif
    g_signal_connect(application, "startup", G_CALLBACK(OnStartup), nullptr);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), nullptr);
    // Takes part in the session's end (with a session manager on the bus; without one this does nothing).
    g_object_set(application, "register-session", TRUE, nullptr);
    g_signal_connect(application, "query-end", G_CALLBACK(OnQueryEnd), nullptr);
    g_signal_connect(application, "shutdown", G_CALLBACK(OnShutdown), nullptr);
    // SIGHUP too: the terminal that started it closed, or a service manager asks for a reload.
    WatchTerminationSignals(OnTerminationSignal, application);
    if (sessionBus) {
        g_dbus_connection_set_exit_on_close(sessionBus, FALSE);
        g_signal_connect(sessionBus, "closed", G_CALLBACK(OnSessionBusClosed), application);
    }
    // No command line: the program takes no options.
    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    // A second start handed over to the running instance (or the first ended before its window): the engine
    // started early goes, and its processes with it.
    if (!HasBrowser()) BrowserDiscardWarmUp();
    g_object_unref(application);
    if (sessionBus) g_object_unref(sessionBus);
    return gExitCode != 0 ? gExitCode : status;
}
