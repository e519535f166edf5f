// What the geometry code needs of the main window. Each platform defines these for gShellState.mainWindow;
// tests/fakes/ has a recording stand-in. A failed read gives a zero rectangle, as the arithmetic expects.
#pragma once

#include <cstdint>

#include "window/geometry_types.h"

Rect WindowClientRect();  // left and top are 0
Rect WindowOuterRect();   // screen coordinates, frame included
bool WindowIsMaximized();
// The outer rectangle for a client rectangle: the window's own frame (style, no menu) at the window's DPI.
Rect WindowOuterRectForClient(const Rect& client);
Rect MonitorWorkArea();  // nearest monitor, less task bars and docks
Rect MonitorArea();      // nearest monitor, whole
// Move and size the outer window, keeping its z-order and not activating it.
void WindowMoveResize(int x, int y, int width, int height);
std::uint32_t WindowGetStyle();
WindowPlacement WindowGetPlacement();
// Borderless cover of `monitor`: the frame bits of `savedStyle` dropped, the window brought to the top.
void WindowEnterFullscreen(std::uint32_t savedStyle, const Rect& monitor);
// Back to `savedStyle` and `placement` exactly, frame recomputed.
void WindowLeaveFullscreen(std::uint32_t savedStyle, const WindowPlacement& placement);
