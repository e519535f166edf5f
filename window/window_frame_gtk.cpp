// The main window's scale and frame under GTK, as GTK, the X server and the window manager tell them: the readers
// the geometry down-calls of window/window_gtk.cpp are built on.
#include "window/window_frame_gtk.h"

#include <algorithm>

#include "base/shell_state.h"
#include "window/desktop_scale.h"
#include "window/window_gtk.h"

// Last: X11's headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

// GTK measures the window in logical pixels, `WindowScale()` physical ones each (GDK_SCALE, the desktop's window
// scale); the core measures in physical pixels. Every size and place is converted where it meets GTK.
int WindowScale() {
    GtkWindow* window = MainWindow();
    return window ? std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1) : 1;
}

int Physical(int logical) { return logical * WindowScale(); }

int Logical(int physical) { return LogicalFromPhysical(physical, WindowScale()); }

// A size asked for: the window may come out smaller by less than a logical pixel, never larger.
int LogicalSize(int physical) { return LogicalWithin(physical, WindowScale()); }

// The frame's sides as the window manager states them (_NET_FRAME_EXTENTS), exact in physical pixels.
bool ReadWindowManagerFrame(GdkWindow* window, FrameExtents* extents) {
    if (!GDK_IS_X11_WINDOW(window)) return false;
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(window, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                          gdk_atom_intern_static_string("CARDINAL"), 0, 16, FALSE, &type, &format, &length, &data)) {
        return false;
    }
    // Asked for in bytes (four 32-bit sides); format 32 comes back as C longs: left, right, top, bottom.
    const bool isComplete = format == 32 && length >= static_cast<gint>(4 * sizeof(long));
    if (isComplete) {
        const long* sides = reinterpret_cast<const long*>(data);
        *extents = {static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                    static_cast<int>(sides[3])};
    }
    g_free(data);
    return isComplete;
}

// A scaled window's frame and client origin in physical pixels. GDK gives both in whole logical pixels, which loses
// a frame side of odd width (openbox: 1, 20, 5): a minimum or a saved size would be off by a pixel, and a size
// saved and restored would creep. The window manager's _NET_FRAME_EXTENTS and the X server have them exact.
bool ReadPhysicalFrame(GdkWindow* window, FrameExtents* extents, int* clientX, int* clientY) {
    if (WindowScale() <= 1 || !ReadWindowManagerFrame(window, extents)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Window child = 0;
    return XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, clientX, clientY,
                                 &child);
}

bool IsPlacedByCompositor() { return gShellState.windowPlacing == WindowPlacing::Compositor; }

// The frame GTK draws around the content (the title bar), from where the two sit in the window's surface: the
// surface's shadow around them is no part of the window the player sees. Zero while the title bar is not shown
// (full screen).
FrameExtents ReadDrawnFrameExtents() {
    GtkWindow* window = MainWindow();
    GtkWidget* content = MainContentWidget();
    GtkWidget* titlebar = window ? gtk_window_get_titlebar(window) : nullptr;
    if (!content || !titlebar || !gtk_widget_get_mapped(titlebar) || !gtk_widget_get_mapped(content)) return {};
    int contentX = 0;
    int contentY = 0;
    int barX = 0;
    int barY = 0;
    gtk_widget_translate_coordinates(content, GTK_WIDGET(window), 0, 0, &contentX, &contentY);
    gtk_widget_translate_coordinates(titlebar, GTK_WIDGET(window), 0, 0, &barX, &barY);
    const int contentRight = contentX + gtk_widget_get_allocated_width(content);
    const int barRight = barX + gtk_widget_get_allocated_width(titlebar);
    FrameExtents extents{Physical(std::max(contentX - barX, 0)), Physical(std::max(contentY - barY, 0)),
                         Physical(std::max(barRight - contentRight, 0)), 0};
    extents.bottom = extents.left;  // the drawn border is the same on every side below the title bar
    return extents;
}

// The decoration around the client area, as the window manager reports it (_NET_FRAME_EXTENTS); zero without one.
FrameExtents ReadFrameExtents() {
    if (IsPlacedByCompositor()) return ReadDrawnFrameExtents();
    GdkWindow* window = MainGdkWindow();
    if (!window || !gdk_window_is_visible(window)) return {};
    // Quirk (openbox): the sides themselves, at every scale. GDK's frame rectangle is the X server's client size
    // now, which a window manager shrinking the window reaches only after the configure event that told us the new
    // size (openbox sends its own first), and taken from that size it reads a frame 1471 pixels wide.
    FrameExtents sides;
    if (ReadWindowManagerFrame(window, &sides)) return sides;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(window, &x, &y);
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    FrameExtents extents{Physical(x - frame.x), Physical(y - frame.y), Physical(frame.x + frame.width - (x + width)),
                         Physical(frame.y + frame.height - (y + height))};
    extents.left = std::max(extents.left, 0);
    extents.top = std::max(extents.top, 0);
    extents.right = std::max(extents.right, 0);
    extents.bottom = std::max(extents.bottom, 0);
    return extents;
}
