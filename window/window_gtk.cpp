// The main window under GTK 3: geometry down-calls, keys, full screen and the browser area's placement, the same for
// X11 and Wayland; what the two tell and do differently is answered by window/window_system_gtk.cpp.
//
// Implements every down-call of platform/window_calls.h, and reports: OnCloseRequested, OnWindowActivated, OnWindowStateChanged (minimised, shown), OnWindowCoverChanged (X11 only:
// VisibilityNotify), OnWindowNormal, OnPlayerGesture, HandleAcceleratorKey (F10, F11, Escape), PlaceWindowAtStart.
// Leaves out: OnWindowDpiChanged (GTK has one scale a window, applied at start), OnWindowMoved (WebKitGTK places its
// pop-ups from the toplevel itself), the system menu's items (GTK has no system menu of the program's), and under
// Wayland any position: WindowMoveResize sizes only, WindowOuterRect is the frame around a client area at 0,0.
// The scale and the window manager's frame readers are in window/window_frame_gtk.cpp.
#include "window/window_gtk.h"
#include "window/window_system_gtk.h"

#include <algorithm>
#include <string>

#include "base/data_paths.h"
#include "base/logical_pixels.h"
#include "base/text.h"
#include "platform/events.h"
#include "platform/timer_calls.h"
#include "platform/window_calls.h"

// Last. Quirk (X11): its headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

namespace {

constexpr char kWindowRole[] = "KavriGameClientWindow";
constexpr char kIconFileName[] = "kavri-game-client.png";

// A size and place asked of the window manager, until it answers.
// (Quirk (X11): its headers define None and ResizeRequest: these names differ.)
enum class SizeRequest {
    Idle,        // nothing asked, or answered
    Asked,       // asked once; configure events of earlier requests may still arrive
    AskedAgain,  // asked once more after a second without the answer
};

// The player's or the page's full screen, as far as the window manager has been asked.
enum class FullscreenRequest {
    Off,      // a window with its frame (or maximised)
    Entered,  // asked to cover the monitor, or covering it
    Leaving,  // asked to leave it: the saved placement waits for the window manager to take the window out
};

struct GtkWindowState {
    GtkWindow* window = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* browserWidget = nullptr;
    // Sees each button press on the window before the page does (capture phase), claiming none.
    GtkGesture* pressGesture = nullptr;
    Rect browserBounds;
    // Client size from the last configure event, or the size last asked for until the window manager answers;
    // Quirk (GTK): its own size answers lag behind the window manager.
    int clientWidth = 0;
    int clientHeight = 0;
    // A size asked for that the window manager has not configured yet. Configure events of earlier requests still
    // arrive meanwhile; they must not undo the later request, or the next turn would start from the wrong shape.
    // Asked again once: Quirk (GTK): in a burst of requests it can take a configure event of an earlier one for the
    // answer to the last and never send the last one.
    SizeRequest resize = SizeRequest::Idle;
    guint resizeTimeout = 0;
    // The last move asked for.
    int askedX = 0;
    int askedY = 0;
    // From our request to maximise until the window manager reports the window maximised. Configure events come
    // first, at the maximised size, while GTK still calls the window unmaximised: they are not its normal place.
    bool isMaximizeRequested = false;
    // The outer rectangle and frame the last time the window was neither maximised nor full screen.
    Rect normalOuter;
    FrameExtents normalFrame;
    // From the request to enter full screen until the placement is back.
    FullscreenRequest fullscreen = FullscreenRequest::Off;
    // Where the window was before full screen: maximised, or its normal outer rectangle.
    NormalPlacement savedPlacement;
    // The minimum size last set, so unchanged hints are not set again.
    int minimumWidth = 0;
    int minimumHeight = 0;
    // The last key event let through to the page. Quirk (WebKitGTK): it hands unhandled keys back to the window.
    guint32 passedKeyTime = 0;
    guint16 passedKeyCode = 0;
    // Under Wayland: the content's new size waits for the layout that allocated it to end.
    guint contentSizedIdle = 0;
    // The saved placement is applied once, when the window first shows with its frame.
    bool isPlacedAtStart = false;
};

GtkWindowState gGtkWindow;

}  // namespace

GtkWindow* MainWindow() { return gGtkWindow.window; }

GdkWindow* MainGdkWindow() {
    GtkWindow* window = MainWindow();
    return window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
}

GtkWidget* MainContentWidget() { return gGtkWindow.overlay; }

namespace {

GdkMonitor* NearestMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkWindow* window = MainGdkWindow();
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

FrameExtents ReadFrameExtents() { return CurrentWindowSystem().readFrame(); }

Rect RectFromGdk(const GdkRectangle& area) {
    return {Physical(area.x), Physical(area.y), Physical(area.x + area.width), Physical(area.y + area.height)};
}

bool IsFullscreenState(GdkWindow* window) {
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
}

// The window's minimum outer size is 360 x 360 physical pixels at every scale; GTK sets minimums on the client area,
// so take the frame off. Until the window is mapped its frame is unknown, and a guess would hold the first size above
// the minimum.
void UpdateMinimumSize() {
    GtkWindow* window = MainWindow();
    GdkWindow* gdkWindow = MainGdkWindow();
    if (!window || !gdkWindow || !gdk_window_is_visible(gdkWindow)) return;
    // Where hints cannot be set in full screen, it keeps the normal window's.
    const bool isFullscreen = gGtkWindow.fullscreen != FullscreenRequest::Off || IsFullscreenState(gdkWindow);
    if (!CurrentWindowSystem().mayHintInFullscreen && isFullscreen) return;
    const FrameExtents frame = ReadFrameExtents();
    GdkGeometry hints{};
    hints.min_width = std::max(LogicalCovering(kMinTrackSize - frame.left - frame.right, WindowScale()), 1);
    hints.min_height = std::max(LogicalCovering(kMinTrackSize - frame.top - frame.bottom, WindowScale()), 1);
    // New hints make GTK configure the window again: set them only when they change.
    if (hints.min_width == gGtkWindow.minimumWidth && hints.min_height == gGtkWindow.minimumHeight) return;
    gGtkWindow.minimumWidth = hints.min_width;
    gGtkWindow.minimumHeight = hints.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

Rect ReadClientRect() { return CurrentWindowSystem().readClientRect(); }

void StopWaitingForResize() {
    gGtkWindow.resize = SizeRequest::Idle;
    if (gGtkWindow.resizeTimeout) g_source_remove(gGtkWindow.resizeTimeout);
    gGtkWindow.resizeTimeout = 0;
}

// Settled as a normal window: neither maximised nor full screen, and no request of ours waiting for its answer.
bool IsSettledNormal() {
    GdkWindow* window = MainGdkWindow();
    return window && gGtkWindow.resize == SizeRequest::Idle && gGtkWindow.fullscreen == FullscreenRequest::Off &&
           !gGtkWindow.isMaximizeRequested && !IsFullscreenState(window) && !gtk_window_is_maximized(MainWindow());
}

// A window manager that never gives the size asked for (constraints of its own): the window's real size counts.
gboolean OnResizeTimeout(gpointer) {
    gGtkWindow.resizeTimeout = 0;
    GdkWindow* window = MainGdkWindow();
    const Rect client = ReadClientRect();
    const bool isAnswered = window && client.Width() == gGtkWindow.clientWidth &&
                            client.Height() == gGtkWindow.clientHeight;
    if (window && !isAnswered && gGtkWindow.resize != SizeRequest::AskedAgain) {
        gGtkWindow.resize = SizeRequest::AskedAgain;
        CurrentWindowSystem().askPlace(gGtkWindow.askedX, gGtkWindow.askedY);
        gtk_window_resize(MainWindow(), LogicalSize(gGtkWindow.clientWidth), LogicalSize(gGtkWindow.clientHeight));
        gGtkWindow.resizeTimeout = g_timeout_add(1000, OnResizeTimeout, nullptr);
        return G_SOURCE_REMOVE;
    }
    gGtkWindow.resize = SizeRequest::Idle;
    if (window) {
        gGtkWindow.clientWidth = client.Width();
        gGtkWindow.clientHeight = client.Height();
    }
    FitBrowserToWindow();
    if (IsSettledNormal()) OnWindowNormal();
    return G_SOURCE_REMOVE;
}

// The frame's corner at (x, y) where the program places the window; GTK sizes the client area. A scaled window's
// corner lands on the nearest logical pixel and its size on the largest that fits, and that is what the window
// manager's answer will say.
void MoveResizeOuter(int x, int y, int width, int height, const FrameExtents& frame) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    const int clientWidth = std::max(LogicalSize(width - frame.left - frame.right), 1);
    const int clientHeight = std::max(LogicalSize(height - frame.top - frame.bottom), 1);
    CurrentWindowSystem().askPlace(x, y);
    gtk_window_resize(window, clientWidth, clientHeight);
    // The size the window will have once the window manager configures it, so a re-fit before that uses it.
    gGtkWindow.clientWidth = Physical(clientWidth);
    gGtkWindow.clientHeight = Physical(clientHeight);
    gGtkWindow.askedX = Physical(Logical(x));
    gGtkWindow.askedY = Physical(Logical(y));
    StopWaitingForResize();
    gGtkWindow.resize = SizeRequest::Asked;
    gGtkWindow.resizeTimeout = g_timeout_add(1000, OnResizeTimeout, nullptr);
}

void Maximize() {
    gGtkWindow.isMaximizeRequested = true;
    gtk_window_maximize(MainWindow());
}

// Quirk (openbox): right after full screen the window manager may not have put the frame back yet: size with the
// frame it had.
void ApplyPlacement(const NormalPlacement& placement) {
    GtkWindow* window = MainWindow();
    gGtkWindow.fullscreen = FullscreenRequest::Off;
    if (placement.state == PlacementState::Maximized) {
        Maximize();
        return;
    }
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    const Rect& outer = placement.normalOuter;
    if (outer.Width() > 0 && outer.Height() > 0) {
        MoveResizeOuter(outer.left, outer.top, outer.Width(), outer.Height(), gGtkWindow.normalFrame);
    }
}

Key KeyFor(const GdkEventKey* event) {
    const guint held = event->state & gtk_accelerator_get_default_mod_mask();
    const bool isEnter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                         event->keyval == GDK_KEY_ISO_Enter;
    if (isEnter && held == GDK_MOD1_MASK) return Key::AltEnter;
    switch (event->keyval) {
        case GDK_KEY_F10:
            return Key::F10;
        case GDK_KEY_F11:
            return Key::F11;
        case GDK_KEY_Escape:
            return Key::Escape;
        default:
            return Key::Other;
    }
}

// The window sees every key before the page, so this one handler is both the window's and the page's path.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    // A key the page left alone comes back once more: it was judged (and counted as a press) already.
    if (event->time == gGtkWindow.passedKeyTime && event->hardware_keycode == gGtkWindow.passedKeyCode) return FALSE;
    OnPlayerGesture();
    const Key key = KeyFor(event);
    if (key != Key::Other && HandleAcceleratorKey(key, KeyTransition::Down)) return TRUE;
    gGtkWindow.passedKeyTime = event->time;
    gGtkWindow.passedKeyCode = event->hardware_keycode;
    return FALSE;
}

void OnButtonPressed(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer) { OnPlayerGesture(); }

// The client area has its size (X11: the window was configured; Wayland: the content was allocated).
void OnClientSized(int width, int height) {
    const bool isAskedSize = width == gGtkWindow.clientWidth && height == gGtkWindow.clientHeight;
    // Quirk (openbox): a window manager may configure the size before it moves the window (seen leaving full
    // screen): the request is answered once both are there, or a shape applied meanwhile would start from the old
    // corner.
    const Rect outer = WindowOuterRect();
    const bool isAskedPlace = !CurrentWindowSystem().isPlaceTold ||
                              (outer.left == gGtkWindow.askedX && outer.top == gGtkWindow.askedY);
    if (gGtkWindow.resize == SizeRequest::Idle || (isAskedSize && isAskedPlace)) {
        StopWaitingForResize();
        gGtkWindow.clientWidth = width;
        gGtkWindow.clientHeight = height;
    }
    GdkWindow* window = MainGdkWindow();
    if (window && gGtkWindow.fullscreen == FullscreenRequest::Off && !gGtkWindow.isMaximizeRequested &&
        !IsFullscreenState(window) && !gtk_window_is_maximized(MainWindow())) {
        gGtkWindow.normalOuter = WindowOuterRect();
        gGtkWindow.normalFrame = ReadFrameExtents();
    }
    UpdateMinimumSize();
    FitBrowserToWindow();
    if (IsSettledNormal()) OnWindowNormal();
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer) {
    if (CurrentWindowSystem().sizeReport == ClientSizeReport::Configure) {
        OnClientSized(Physical(event->width), Physical(event->height));
    }
    return FALSE;
}

gboolean OnContentSizedIdle(gpointer) {
    gGtkWindow.contentSizedIdle = 0;
    const Rect client = ReadClientRect();
    OnClientSized(client.Width(), client.Height());
    return G_SOURCE_REMOVE;
}

// Once the layout is done: a browser area placed from inside the allocation would wait for the next layout, and in
// full screen nothing else comes to bring one.
void OnContentAllocated(GtkWidget*, GdkRectangle*, gpointer) {
    if (CurrentWindowSystem().sizeReport != ClientSizeReport::Allocation || gGtkWindow.contentSizedIdle != 0) return;
    gGtkWindow.contentSizedIdle = g_idle_add(OnContentSizedIdle, nullptr);
}

// X reports how much of the window shows (VisibilityNotify), only to a window that asked for it; under a
// compositing window manager every window reads as unobscured, so there a covered page keeps running.
gboolean OnVisibility(GtkWidget*, GdkEventVisibility* event, gpointer) {
    OnWindowCoverChanged(event->state == GDK_VISIBILITY_FULLY_OBSCURED ? WindowCover::Covered
                                                                       : WindowCover::Uncovered);
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
    if (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) gGtkWindow.isMaximizeRequested = false;
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
        OnWindowStateChanged((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) ? WindowState::Minimized
                                                                                     : WindowState::Shown);
    }
    const bool leftFullscreen = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
                                !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    if (leftFullscreen && gGtkWindow.fullscreen == FullscreenRequest::Leaving) {
        ApplyPlacement(gGtkWindow.savedPlacement);
    }
    return FALSE;
}

// The window manager frames the window before it maps it: from here on the frame is known.
gboolean OnMap(GtkWidget*, GdkEvent*, gpointer) {
    if (gGtkWindow.isPlacedAtStart) return FALSE;
    gGtkWindow.isPlacedAtStart = true;
    PlaceWindowAtStart();
    return FALSE;
}

// The close button, Alt+F4 and the window manager ask here; the core decides when the window really goes.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
    OnCloseRequested();
    return TRUE;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer) {
    OnWindowActivated();
    return FALSE;
}

// The window's end is the program's end: the browser goes first, then the main loop.
void OnDestroy(GtkWidget*, gpointer application) {
    TimersEnd();
    StopWaitingForResize();
    if (gGtkWindow.contentSizedIdle != 0) g_source_remove(gGtkWindow.contentSizedIdle);
    gGtkWindow.contentSizedIdle = 0;
    CloseBrowser();
    if (gGtkWindow.pressGesture) g_object_unref(gGtkWindow.pressGesture);
    gGtkWindow.pressGesture = nullptr;
    gGtkWindow.overlay = nullptr;
    gGtkWindow.browserWidget = nullptr;
    gGtkWindow.window = nullptr;
    g_application_quit(G_APPLICATION(application));
}

gboolean OnGetChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
    if (widget != gGtkWindow.browserWidget) return FALSE;
    const Rect& bounds = gGtkWindow.browserBounds;
    allocation->x = Logical(bounds.left);
    allocation->y = Logical(bounds.top);
    allocation->width = std::max(Logical(bounds.right) - allocation->x, 1);
    allocation->height = std::max(Logical(bounds.bottom) - allocation->y, 1);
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

GtkWindow* CreateMainWindow(GtkApplication* application, const std::wstring& title, int clientWidth, int clientHeight) {
    GtkWidget* widget = gtk_application_window_new(application);
    if (!widget) return nullptr;
    GtkWindow* window = GTK_WINDOW(widget);
    gGtkWindow.window = window;
    gtk_window_set_title(window, Utf8FromWide(title).c_str());
    gtk_window_set_role(window, kWindowRole);
    // The design size is physical pixels, whatever the scale.
    const int logicalWidth = std::max(LogicalSize(clientWidth), 1);
    const int logicalHeight = std::max(LogicalSize(clientHeight), 1);
    gtk_window_set_default_size(window, logicalWidth, logicalHeight);
    gGtkWindow.clientWidth = Physical(logicalWidth);
    gGtkWindow.clientHeight = Physical(logicalHeight);
    SetBlackBackground(widget);
    SetIcon(window);

    // An overlay places the browser at any rectangle without raising the window's minimum size.
    gGtkWindow.overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(gGtkWindow.overlay), gtk_drawing_area_new());
    g_signal_connect(gGtkWindow.overlay, "get-child-position", G_CALLBACK(OnGetChildPosition), nullptr);
    g_signal_connect(gGtkWindow.overlay, "size-allocate", G_CALLBACK(OnContentAllocated), nullptr);
    gtk_container_add(GTK_CONTAINER(window), gGtkWindow.overlay);

    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
    // Button presses go to the page's widget first and never bubble up to the window: take them on the way down.
    gGtkWindow.pressGesture = gtk_gesture_multi_press_new(widget);
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gGtkWindow.pressGesture), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gGtkWindow.pressGesture), GTK_PHASE_CAPTURE);
    g_signal_connect(gGtkWindow.pressGesture, "pressed", G_CALLBACK(OnButtonPressed), nullptr);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
    gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(OnVisibility), nullptr);
    g_signal_connect(widget, "map-event", G_CALLBACK(OnMap), nullptr);
    g_signal_connect(widget, "delete-event", G_CALLBACK(OnDeleteEvent), nullptr);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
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
    const bool isMinimised = gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED);
    switch (ShowForSecondStart(isMinimised, gtk_window_is_maximized(window))) {
        case SecondStartShow::Restored:
            gtk_window_deiconify(window);
            break;
        case SecondStartShow::Normal:
            gtk_window_unmaximize(window);
            break;
        case SecondStartShow::AsItIs:
            break;
    }
    // A fresh server time: window managers refuse activation requests that look stale.
    guint32 timestamp = GDK_CURRENT_TIME;
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) timestamp = gdk_x11_get_server_time(gdkWindow);
    gtk_window_present_with_time(window, timestamp);
}

bool HasMainWindow() { return gGtkWindow.window != nullptr; }

void WindowHide() {
    if (GtkWindow* window = gGtkWindow.window) gtk_widget_hide(GTK_WIDGET(window));
}

void WindowDestroy() {
    if (GtkWindow* window = gGtkWindow.window) gtk_widget_destroy(GTK_WIDGET(window));
}

void AttachBrowserWidget(GtkWidget* widget) {
    if (!gGtkWindow.overlay) return;
    gGtkWindow.browserWidget = widget;
    gtk_overlay_add_overlay(GTK_OVERLAY(gGtkWindow.overlay), widget);
    gtk_widget_show(widget);
}

void DetachBrowserWidget() { gGtkWindow.browserWidget = nullptr; }

void PlaceBrowserWidget(const Rect& bounds) {
    gGtkWindow.browserBounds = bounds;
    GtkWidget* widget = gGtkWindow.browserWidget;
    if (!widget) return;
    // A minimised or zero-sized area hides the page, as an empty bounds rectangle does on Windows.
    gtk_widget_set_child_visible(widget, bounds.Width() > 0 && bounds.Height() > 0);
    gtk_widget_queue_resize(widget);
}

Rect WindowClientRect() {
    if (!MainWindow()) return {};
    return {0, 0, gGtkWindow.clientWidth, gGtkWindow.clientHeight};
}

Rect WindowOuterRect() { return CurrentWindowSystem().readOuterRect(); }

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

std::vector<Rect> MonitorWorkAreas() {
    std::vector<Rect> areas;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        areas.push_back(RectFromGdk(area));
    }
    return areas;
}

NormalPlacement WindowNormalPlacement() {
    GtkWindow* window = MainWindow();
    if (!window) return {};
    if (gGtkWindow.fullscreen != FullscreenRequest::Off || IsFullscreenState(MainGdkWindow())) {
        return gGtkWindow.savedPlacement;
    }
    const bool maximized = gtk_window_is_maximized(window);
    const Rect normal = gGtkWindow.normalOuter.Width() > 0 ? gGtkWindow.normalOuter : WindowOuterRect();
    return {normal, maximized ? PlacementState::Maximized : PlacementState::Normal};
}

void WindowRestorePlacement(const NormalPlacement& placement) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    const Rect& outer = placement.normalOuter;
    MoveResizeOuter(outer.left, outer.top, outer.Width(), outer.Height(), ReadFrameExtents());
    gGtkWindow.normalOuter = outer;
    gGtkWindow.normalFrame = ReadFrameExtents();
    if (placement.state == PlacementState::Maximized) Maximize();
}

void WindowMoveResize(int x, int y, int width, int height) {
    MoveResizeOuter(x, y, width, height, ReadFrameExtents());
}

// Leaving full screen, the window manager has not put the placement back yet, or it has not answered the last size
// asked for.
bool WindowAwaitsWindowManager() {
    return gGtkWindow.fullscreen == FullscreenRequest::Leaving || gGtkWindow.resize != SizeRequest::Idle;
}

void WindowEnterFullscreen(const Rect& monitor) {
    GtkWindow* window = MainWindow();
    if (!window) return;
    // Full screen's size is the window manager's to give: no earlier request is waited for.
    StopWaitingForResize();
    const bool maximized = gtk_window_is_maximized(window);
    const bool knowsNormal = maximized && gGtkWindow.normalOuter.Width() > 0;
    gGtkWindow.savedPlacement = {knowsNormal ? gGtkWindow.normalOuter : WindowOuterRect(),
                                 maximized ? PlacementState::Maximized : PlacementState::Normal};
    if (!maximized) gGtkWindow.normalFrame = ReadFrameExtents();
    gGtkWindow.fullscreen = FullscreenRequest::Entered;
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

void WindowLeaveFullscreen() {
    GtkWindow* window = MainWindow();
    if (!window) return;
    if (!IsFullscreenState(MainGdkWindow())) {
        ApplyPlacement(gGtkWindow.savedPlacement);
        return;
    }
    gGtkWindow.fullscreen = FullscreenRequest::Leaving;
    gtk_window_unfullscreen(window);
}

void ShowErrorBox(const std::wstring& caption, const std::wstring& text) {
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = gtk_message_dialog_new(MainWindow(), flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                               Utf8FromWide(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8FromWide(caption).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
