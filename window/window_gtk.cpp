// The main window under GTK 3 (X11): geometry down-calls, keys, full screen and the browser area's placement.
#include "window/window_gtk.h"

#include <algorithm>
#include <string>

#include "app/shell_state.h"
#include "app/text.h"
#include "browser/control.h"
#include "config/app_config.h"
#include "window/commands.h"
#include "window/geometry.h"
#include "window/window_ops.h"

// Last: X11's headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

namespace {

// Win32 style bits, so the core's saved style means the same on both platforms.
constexpr std::uint32_t kStyleOverlappedWindow = 0x00CF0000;
constexpr std::uint32_t kStyleVisible = 0x10000000;
constexpr std::uint32_t kStyleMaximize = 0x01000000;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kShowMinimized = 2;
constexpr std::uint32_t kShowMaximized = 3;

constexpr char kWindowRole[] = "KavriGameClientWindow";
constexpr char kIconFileName[] = "kavri-game-client.png";

struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

GtkWidget* gOverlay = nullptr;
GtkWidget* gBrowserWidget = nullptr;
Rect gBrowserBounds;
// Client size from the last configure event; GTK's own size answers lag behind the window manager.
int gClientWidth = 0;
int gClientHeight = 0;
// The outer rectangle and frame the last time the window was neither maximised nor full screen.
Rect gNormalOuter;
FrameExtents gNormalFrame;
// From the request to enter full screen until the placement is back.
bool gFullscreenRequested = false;
// A placement to restore once the window manager has taken the window out of full screen.
bool gPlacementPending = false;
WindowPlacement gPendingPlacement;
// The last key event let through to the page; WebKit hands unhandled keys back to the window.
guint32 gPassedKeyTime = 0;
guint16 gPassedKeyCode = 0;

GtkWindow* MainWindow() {
    return gShellState.mainWindow ? GTK_WINDOW(gShellState.mainWindow) : nullptr;
}

GdkWindow* MainGdkWindow() {
    GtkWindow* window = MainWindow();
    return window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
}

// The decoration around the client area, as the window manager reports it (_NET_FRAME_EXTENTS); zero without one.
FrameExtents ReadFrameExtents() {
    GdkWindow* window = MainGdkWindow();
    if (!window || !gdk_window_is_visible(window)) return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(window, &x, &y);
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    FrameExtents extents{x - frame.x, y - frame.y, frame.x + frame.width - (x + width),
                         frame.y + frame.height - (y + height)};
    extents.left = std::max(extents.left, 0);
    extents.top = std::max(extents.top, 0);
    extents.right = std::max(extents.right, 0);
    extents.bottom = std::max(extents.bottom, 0);
    return extents;
}

GdkMonitor* NearestMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkWindow* window = MainGdkWindow();
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

Rect RectFromGdk(const GdkRectangle& area) { return {area.x, area.y, area.x + area.width, area.y + area.height}; }

bool IsFullscreenState(GdkWindow* window) {
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
}

// The window's minimum outer size is 360 x 360; GTK sets minimums on the client area, so take the frame off.
// Until the window is mapped its frame is unknown, and a guess would hold the first size above the minimum.
void UpdateMinimumSize() {
    GtkWindow* window = MainWindow();
    GdkWindow* gdkWindow = MainGdkWindow();
    if (!window || !gdkWindow || !gdk_window_is_visible(gdkWindow)) return;
    const FrameExtents frame = ReadFrameExtents();
    GdkGeometry hints{};
    hints.min_width = std::max(kMinTrackSize - frame.left - frame.right, 1);
    hints.min_height = std::max(kMinTrackSize - frame.top - frame.bottom, 1);
    // New hints make GTK configure the window again: set them only when they change.
    static int setWidth = 0;
    static int setHeight = 0;
    if (hints.min_width == setWidth && hints.min_height == setHeight) return;
    setWidth = hints.min_width;
    setHeight = hints.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// North-west gravity: the window manager puts the frame's corner at (x, y); GTK sizes the client area.
void MoveResizeOuter(int x, int y, int width, int height, const FrameExtents& frame) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    gtk_window_move(window, x, y);
    gtk_window_resize(window, std::max(width - frame.left - frame.right, 1),
                      std::max(height - frame.top - frame.bottom, 1));
}

// Right after full screen the window manager may not have put the frame back yet: size with the frame it had.
void ApplyPlacement(const WindowPlacement& placement) {
    GtkWindow* window = MainWindow();
    gFullscreenRequested = false;
    if (placement.showCmd == kShowMaximized) {
        gtk_window_maximize(window);
        return;
    }
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    const Rect& outer = placement.normalPosition;
    if (outer.Width() > 0 && outer.Height() > 0) {
        MoveResizeOuter(outer.left, outer.top, outer.Width(), outer.Height(), gNormalFrame);
    }
}

int VirtualKeyFor(guint keyval) {
    switch (keyval) {
        case GDK_KEY_F10:
            return kVirtualKeyF10;
        case GDK_KEY_F11:
            return kVirtualKeyF11;
        case GDK_KEY_Escape:
            return kVirtualKeyEscape;
        default:
            return 0;
    }
}

// The window sees every key before the page, so this one handler is both the window's and the page's path.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    const int virtualKey = VirtualKeyFor(event->keyval);
    if (!virtualKey) return FALSE;
    // A key the page left alone comes back once more: it was judged already.
    if (event->time == gPassedKeyTime && event->hardware_keycode == gPassedKeyCode) return FALSE;
    if (HandleAcceleratorKey(kKeyEventKindKeyDown, virtualKey)) return TRUE;
    gPassedKeyTime = event->time;
    gPassedKeyCode = event->hardware_keycode;
    return FALSE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer) {
    gClientWidth = event->width;
    gClientHeight = event->height;
    GdkWindow* window = MainGdkWindow();
    if (window && !gFullscreenRequested && !IsFullscreenState(window) && !gtk_window_is_maximized(MainWindow())) {
        gNormalOuter = WindowOuterRect();
        gNormalFrame = ReadFrameExtents();
    }
    UpdateMinimumSize();
    ResizeWebView();
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
    const bool leftFullscreen = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
                                !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    if (leftFullscreen && gPlacementPending) {
        gPlacementPending = false;
        ApplyPlacement(gPendingPlacement);
    }
    return FALSE;
}

// The window's end is the program's end: the browser goes first, then the main loop.
void OnDestroy(GtkWidget*, gpointer application) {
    if (gShellState.controller) BrowserClose();
    gOverlay = nullptr;
    gBrowserWidget = nullptr;
    g_application_quit(G_APPLICATION(application));
}

gboolean OnGetChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
    if (widget != gBrowserWidget) return FALSE;
    allocation->x = gBrowserBounds.left;
    allocation->y = gBrowserBounds.top;
    allocation->width = std::max(gBrowserBounds.Width(), 1);
    allocation->height = std::max(gBrowserBounds.Height(), 1);
    return TRUE;
}

void SetIcon(GtkWindow* window) {
    const std::string path = Utf8FromWide(GetExeDirectory()) + "/" + kIconFileName;
    GdkPixbuf* source = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!source) return;
    GList* icons = nullptr;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icons = g_list_append(icons, gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR));
    }
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
    g_object_unref(source);
}

void SetBlackBackground(GtkWidget* window) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "window { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace

GtkWindow* CreateMainWindow(GtkApplication* application) {
    GtkWidget* widget = gtk_application_window_new(application);
    if (!widget) return nullptr;
    GtkWindow* window = GTK_WINDOW(widget);
    gShellState.mainWindow = window;
    gtk_window_set_title(window, Utf8FromWide(gAppConfig.gameTitle).c_str());
    gtk_window_set_role(window, kWindowRole);
    gtk_window_set_default_size(window, gAppConfig.gameWidth, gAppConfig.gameHeight);
    gClientWidth = gAppConfig.gameWidth;
    gClientHeight = gAppConfig.gameHeight;
    SetBlackBackground(widget);
    SetIcon(window);

    // An overlay places the browser at any rectangle without raising the window's minimum size.
    gOverlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(gOverlay), gtk_drawing_area_new());
    g_signal_connect(gOverlay, "get-child-position", G_CALLBACK(OnGetChildPosition), nullptr);
    gtk_container_add(GTK_CONTAINER(window), gOverlay);

    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), application);
    return window;
}

void ShowMainWindow() {
    GtkWindow* window = MainWindow();
    if (!window) return;
    gtk_widget_show_all(GTK_WIDGET(window));
}

void BringMainWindowToFront() {
    GtkWindow* window = MainWindow();
    if (!window) return;
    GdkWindow* gdkWindow = MainGdkWindow();
    if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED)) gtk_window_deiconify(window);
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    // A fresh server time: window managers refuse activation requests that look stale.
    guint32 timestamp = GDK_CURRENT_TIME;
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) timestamp = gdk_x11_get_server_time(gdkWindow);
    gtk_window_present_with_time(window, timestamp);
}

void AttachBrowserWidget(GtkWidget* widget) {
    if (!gOverlay) return;
    gBrowserWidget = widget;
    gtk_overlay_add_overlay(GTK_OVERLAY(gOverlay), widget);
    gtk_widget_show(widget);
}

void PlaceBrowserWidget(const Rect& bounds) {
    gBrowserBounds = bounds;
    if (!gBrowserWidget) return;
    // A minimised or zero-sized area hides the page, as an empty bounds rectangle does on Windows.
    gtk_widget_set_child_visible(gBrowserWidget, bounds.Width() > 0 && bounds.Height() > 0);
    gtk_widget_queue_resize(gBrowserWidget);
}

Rect WindowClientRect() {
    if (!MainWindow()) return {};
    return {0, 0, gClientWidth, gClientHeight};
}

Rect WindowOuterRect() {
    GdkWindow* window = MainGdkWindow();
    if (!window) return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    return RectFromGdk(frame);
}

bool WindowIsMaximized() {
    GtkWindow* window = MainWindow();
    return window && gtk_window_is_maximized(window);
}

Rect WindowOuterRectForClient(const Rect& client) {
    const FrameExtents frame = ReadFrameExtents();
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}

Rect MonitorWorkArea() {
    GdkMonitor* monitor = NearestMonitor();
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return RectFromGdk(area);
}

Rect MonitorArea() {
    GdkMonitor* monitor = NearestMonitor();
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    return RectFromGdk(area);
}

void WindowMoveResize(int x, int y, int width, int height) {
    MoveResizeOuter(x, y, width, height, ReadFrameExtents());
}

std::uint32_t WindowGetStyle() {
    GtkWindow* window = MainWindow();
    if (!window) return 0;
    std::uint32_t style = gtk_window_get_decorated(window) ? kStyleOverlappedWindow : 0;
    if (gtk_widget_get_visible(GTK_WIDGET(window))) style |= kStyleVisible;
    if (gtk_window_is_maximized(window)) style |= kStyleMaximize;
    return style;
}

WindowPlacement WindowGetPlacement() {
    WindowPlacement placement{0, kShowNormal, -1, -1, -1, -1, {}};
    GtkWindow* window = MainWindow();
    if (!window) return placement;
    GdkWindow* gdkWindow = MainGdkWindow();
    const bool maximized = gtk_window_is_maximized(window);
    if (maximized) {
        placement.showCmd = kShowMaximized;
    } else if (gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED)) {
        placement.showCmd = kShowMinimized;
    }
    placement.normalPosition = (maximized && gNormalOuter.Width() > 0) ? gNormalOuter : WindowOuterRect();
    return placement;
}

void WindowEnterFullscreen(std::uint32_t, const Rect& monitor) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    gPlacementPending = false;
    if (!gtk_window_is_maximized(window)) gNormalFrame = ReadFrameExtents();
    gFullscreenRequested = true;
    // The window manager's full screen drops the frame and covers the monitor, panels included.
    GdkDisplay* display = gdk_display_get_default();
    int index = -1;
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (RectFromGdk(area) == monitor) index = i;
    }
    if (index >= 0) {
        gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), index);
    } else {
        gtk_window_fullscreen(window);
    }
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

void WindowLeaveFullscreen(std::uint32_t, const WindowPlacement& placement) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    if (!IsFullscreenState(MainGdkWindow())) {
        ApplyPlacement(placement);
        return;
    }
    gPendingPlacement = placement;
    gPlacementPending = true;
    gtk_window_unfullscreen(window);
}
