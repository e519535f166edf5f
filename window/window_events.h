// What the main window reports to the core: the window's up-calls. The platform windows (window/window_win32.cpp,
// window/window_gtk.cpp) call these from their own events, and besides them ResizeWebView on every size change and
// ApplyPendingShape when asked to (window/geometry.h), each press of a button or key (OnPlayerGesture,
// browser/navigation_policy.h), HandleWindowKey and RunWindowCommand for keys and menu commands (window/commands.h),
// PlaceWindowAtStart once the window shows (window/window_placement.h), and OnCloseRequested and
// OnCloseTimerElapsed (app/close_sequence.h).
#pragma once

enum class WindowState { Minimized, Shown };

// The main window became the active window or took the keyboard focus (after Alt+Tab, a message box, a second
// start bringing it forward): the page takes the keys.
void OnWindowActivated();
// Minimised, or shown again (restored or maximised). Repeats of the same state are ignored.
void OnWindowStateChanged(WindowState state);
// The window is a normal window again after full screen or a maximise, its place settled: the shape asked for
// meanwhile is applied.
void OnWindowNormal();
// The main window's position on the screen changed.
void OnWindowMoved();
