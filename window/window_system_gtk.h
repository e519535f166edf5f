// What differs between the two window systems GTK runs the main window on, for window/window_gtk.cpp, each answered
// once in window/window_system_gtk.cpp so that the window's own logic reads the same for both:
//   X11      the window manager frames the window (_NET_FRAME_EXTENTS), places it where the program asks, tells
//            where it is, and configures the X window at its client size;
//   Wayland  GTK draws the frame itself (client-side decorations) on a surface that also holds the frame's shadow,
//            and the compositor places the window without telling where: the client area is the content's
//            allocation, and positions are neither asked nor read.
#pragma once

#include "base/rect.h"
#include "window/window_frame_gtk.h"

// Where the client area's new size is first known.
enum class ClientSizeReport {
    Configure,   // the X window's configure event
    Allocation,  // the content's allocation, once its layout has ended (the surface's configure holds the shadow)
};

struct WindowSystem {
    // The decoration around the client area in physical pixels; zero without one (full screen).
    FrameExtents (*readFrame)();
    // The client area's size as it is now, in physical pixels, at the origin.
    Rect (*readClientRect)();
    // The outer rectangle in screen coordinates, frame included; under Wayland around a client area at the origin.
    Rect (*readOuterRect)();
    // Asks for the frame's corner at (x, y), physical pixels, before a resize; nothing under Wayland.
    void (*askPlace)(int x, int y);
    // Whether the window's place is the program's to ask for and read back.
    bool isPlaceTold;
    ClientSizeReport sizeReport;
    // Whether new size hints may be set in full screen. Quirk (GTK, Wayland): they make GTK size its surface again,
    // with the frame's shadow it has just dropped for full screen: the content would stay larger than the monitor.
    bool mayHintInFullscreen;
};

// The window system the display was opened on (ShellState::windowPlacing).
const WindowSystem& CurrentWindowSystem();
