// The player's default browser under Linux: xdg-open, the desktop's own URI launcher, else GIO's default handler
// for the scheme. The URL is one argument of its own; no shell sees it.
#include <gio/gio.h>

#include <cstring>
#include <string>

#include "app/session_bus_linux.h"
#include "base/text.h"
#include "platform/events.h"
#include "platform/system_calls.h"

namespace {

LaunchResult Launch(const std::wstring& url) {
    const std::string uri = Utf8FromWide(url);
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri.c_str()), nullptr};
    // GLib reaps the child itself (no G_SPAWN_DO_NOT_REAP_CHILD).
    const GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                       G_SPAWN_STDERR_TO_DEV_NULL);
    // The desktop's launcher finds the desktop through the session bus.
    gchar** environment = DesktopChildEnvironment();
    const bool spawned = g_spawn_async(nullptr, argv, environment, flags, nullptr, nullptr, nullptr, nullptr);
    if (spawned) {
        g_strfreev(environment);
        return LaunchResult::Launched;
    }
    // No xdg-open on this system: ask GIO for the scheme's handler.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (gchar** variable = environment; *variable; ++variable) {
        const char* equals = std::strchr(*variable, '=');
        if (!equals) continue;
        const std::string name(*variable, static_cast<std::size_t>(equals - *variable));
        g_app_launch_context_setenv(context, name.c_str(), equals + 1);
    }
    g_strfreev(environment);
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, nullptr);
    g_object_unref(context);
    return launched ? LaunchResult::Launched : LaunchResult::Failed;
}

}  // namespace

void OpenInDefaultBrowser(const std::wstring& url) { OnDefaultBrowserLaunched(Launch(url)); }
