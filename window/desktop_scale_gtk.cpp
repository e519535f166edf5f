// The desktop's scale under GTK 3 on X11. Quirk (GTK, WebKitGTK): GDK takes an integer window scale only from GDK_SCALE
// or the XSETTINGS "Gdk/WindowScalingFactor"; a desktop that says 200 % with Xft.dpi alone gets big fonts, and WebKit
// zooms the page by the font DPI at one pixel per CSS pixel (devicePixelRatio 1, games drawn at half resolution). Such
// a desktop's scale becomes the window scale here, and the font DPI is divided by it so the page is not zoomed twice.
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/events.h"
#include "window/window_gtk.h"

// Last. Quirk (X11): its headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

namespace {

// GTK keeps the font DPI in 1/1024ths of a dot per inch.
constexpr double kGtkDpiUnit = 1024.0;

// An integer setting that the XSETTINGS manager (or, for the font DPI, the Xft X resources) gives.
bool ReadScreenSetting(GdkScreen* screen, const char* name, int* value) {
    GValue setting = G_VALUE_INIT;
    g_value_init(&setting, G_TYPE_INT);
    const bool isFound = gdk_screen_get_setting(screen, name, &setting);
    *value = g_value_get_int(&setting);
    g_value_unset(&setting);
    return isFound;
}

}  // namespace

void FollowDesktopScale() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    GtkSettings* settings = gtk_settings_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!screen || !settings || !monitor) return;

    DesktopScaleFacts facts;
    int namedScale = 0;
    facts.isScaleNamed = g_getenv("GDK_SCALE") != nullptr ||
                         ReadScreenSetting(screen, "gdk-window-scaling-factor", &namedScale);
    facts.windowScale = gdk_monitor_get_scale_factor(monitor);
    Screen* xScreen = gdk_x11_screen_get_xscreen(screen);
    facts.screenShortSide = std::min(WidthOfScreen(xScreen), HeightOfScreen(xScreen));
    int fontDpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &fontDpi, nullptr);
    if (fontDpi <= 0) return;  // GTK's "no DPI set": nothing to follow
    facts.fontDpi = fontDpi / kGtkDpiUnit;

    const std::optional<DesktopScale> scale = ChooseDesktopScale(facts);
    if (!scale) return;
    gdk_x11_display_set_window_scale(display, scale->windowScale);
    g_object_set(settings, "gtk-xft-dpi", static_cast<int>(scale->fontDpi * kGtkDpiUnit + 0.5), nullptr);
}
