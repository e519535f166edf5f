// The main window's scale and the X11 window manager's frame (window/window_frame_gtk.cpp), for window/window_gtk.cpp
// and window/window_system_gtk.cpp: GTK measures in logical pixels, the core in physical ones.
#pragma once

#include <gtk/gtk.h>

struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The desktop's window scale (GDK_SCALE): physical pixels a logical one.
int WindowScale();
int Physical(int logical);
int Logical(int physical);
// A size asked for: the window may come out smaller by less than a logical pixel, never larger.
int LogicalSize(int physical);
// The frame's sides as the window manager states them (_NET_FRAME_EXTENTS), exact in physical pixels.
bool ReadWindowManagerFrame(GdkWindow* window, FrameExtents* extents);
// A scaled window's frame and client origin in physical pixels; false at scale 1 or without the property.
bool ReadPhysicalFrame(GdkWindow* window, FrameExtents* extents, int* clientX, int* clientY);
