// The main window's scale and frame under GTK, as GTK, the X server and the window manager tell them: the readers
// the geometry down-calls of window/window_gtk.cpp are built on.
#include "window/window_frame_gtk.h"

#include <algorithm>

#include "base/logical_pixels.h"
#include "window/window_gtk.h"

// Last. Quirk (X11): its headers define None, a name the core's headers use.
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

// A scaled window's frame and client origin in physical pixels. Quirk (GTK): GDK gives both in whole logical pixels,
// which loses a frame side of odd width (openbox: 1, 20, 5): a minimum or a saved size would be off by a pixel, and a
// size saved and restored would creep. The window manager's _NET_FRAME_EXTENTS and the X server have them exact.
bool ReadPhysicalFrame(GdkWindow* window, FrameExtents* extents, int* clientX, int* clientY) {
    if (WindowScale() <= 1 || !ReadWindowManagerFrame(window, extents)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Window child = 0;
    return XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, clientX, clientY,
                                 &child);
}
