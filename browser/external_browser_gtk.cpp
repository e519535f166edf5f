// The player's default browser under Linux: xdg-open, the desktop's own URI launcher, else GIO's default handler
// for the scheme. The URL is one argument of its own; no shell sees it.
#include <gio/gio.h>

#include "app/text.h"
#include "browser/external_browser.h"

namespace {

LaunchResult Launch(const std::wstring& url) {
    const std::string uri = Utf8FromWide(url);
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri.c_str()), nullptr};
    // GLib reaps the child itself (no G_SPAWN_DO_NOT_REAP_CHILD).
    const GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                       G_SPAWN_STDERR_TO_DEV_NULL);
    if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr)) {
        return LaunchResult::Launched;
    }
    // No xdg-open on this system: ask GIO for the scheme's handler.
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr)) return LaunchResult::Launched;
    return LaunchResult::Failed;
}

}  // namespace

void OpenInDefaultBrowser(const std::wstring& url) { OnDefaultBrowserLaunched(Launch(url)); }
