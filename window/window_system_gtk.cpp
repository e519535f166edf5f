// The main window's reads and requests that differ between X11 and Wayland (window/window_system_gtk.h).
#include "window/window_system_gtk.h"

#include <algorithm>

#include "base/shell_state.h"
#include "window/window_gtk.h"

// Last. Quirk (X11): its headers define None, a name the core's headers use.
#include <gdk/gdkx.h>

namespace {

// ---- X11: the window manager's frame and place ----

FrameExtents ReadX11Frame() {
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

Rect ReadX11ClientRect() {
    GdkWindow* window = MainGdkWindow();
    if (!window) return {};
    return {0, 0, Physical(gdk_window_get_width(window)), Physical(gdk_window_get_height(window))};
}

Rect ReadX11OuterRect() {
    GdkWindow* window = MainGdkWindow();
    if (!window) return {};
    FrameExtents sides;
    int clientX = 0;
    int clientY = 0;
    if (gdk_window_is_visible(window) && ReadPhysicalFrame(window, &sides, &clientX, &clientY)) {
        return {clientX - sides.left, clientY - sides.top,
                clientX + Physical(gdk_window_get_width(window)) + sides.right,
                clientY + Physical(gdk_window_get_height(window)) + sides.bottom};
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    return {Physical(frame.x), Physical(frame.y), Physical(frame.x + frame.width), Physical(frame.y + frame.height)};
}

// North-west gravity: the window manager puts the frame's corner there; a scaled window's corner lands on the
// nearest logical pixel.
void AskX11Place(int x, int y) {
    if (GtkWindow* window = MainWindow()) gtk_window_move(window, Logical(x), Logical(y));
}

// ---- Wayland: the frame GTK draws, no place ----

// The frame GTK draws around the content (the title bar), from where the two sit in the window's surface: the
// surface's shadow around them is no part of the window the player sees. Zero while the title bar is not shown
// (full screen).
FrameExtents ReadDrawnFrame() {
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

Rect ReadContentRect() {
    GtkWidget* content = MainContentWidget();
    if (!content) return {};
    return {0, 0, Physical(gtk_widget_get_allocated_width(content)), Physical(gtk_widget_get_allocated_height(content))};
}

Rect ReadFramedContentRect() {
    if (!MainGdkWindow()) return {};
    const Rect client = ReadContentRect();
    const FrameExtents frame = ReadDrawnFrame();
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}

void AskNoPlace(int, int) {}

constexpr WindowSystem kX11 = {&ReadX11Frame, &ReadX11ClientRect, &ReadX11OuterRect, &AskX11Place, true,
                               ClientSizeReport::Configure, true};
constexpr WindowSystem kWayland = {&ReadDrawnFrame, &ReadContentRect, &ReadFramedContentRect, &AskNoPlace, false,
                                   ClientSizeReport::Allocation, false};

}  // namespace

const WindowSystem& CurrentWindowSystem() {
    return gShellState.windowPlacing == WindowPlacing::Compositor ? kWayland : kX11;
}
