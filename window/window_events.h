// What the main window reports to the core besides its sizes and keys (window/geometry.h, window/commands.h):
// activation, minimise and restore, moves. The platform windows call these from their own events.
#pragma once

enum class WindowState { Minimized, Shown };

// The main window became the active window or took the keyboard focus (after Alt+Tab, a message box, a second
// start bringing it forward): the page takes the keys.
void OnWindowActivated();
// Minimised, or shown again (restored or maximised). Repeats of the same state are ignored.
void OnWindowStateChanged(WindowState state);
// The main window's position on the screen changed.
void OnWindowMoved();
