// What the main window reports to the core: the window's up-calls. The platform windows (window/window_win32.cpp,
// window/window_gtk.cpp) call these from their own events, and besides them FitBrowserToWindow on every size change and
// ApplyPendingShape when asked to (window/geometry.h), each press of a button or key (OnPlayerGesture,
// browser/navigation_policy.h), HandleWindowKey and RunWindowCommand for keys and menu commands (window/commands.h),
// PlaceWindowAtStart once the window shows (window/window_placement.h), and OnCloseRequested and
// OnCloseTimerElapsed (app/close_sequence.h).
#pragma once

#include "base/rect.h"
#include "base/shell_state.h"

enum class WindowState { Minimized, Shown };

// The main window became the active window or took the keyboard focus (after Alt+Tab, a message box, a second
// start bringing it forward): the page takes the keys.
void OnWindowActivated();
// Minimised, or shown again (restored or maximised). Repeats of the same state are ignored.
void OnWindowStateChanged(WindowState state);
// Another window covers this one wholly, or a part of it shows again. A covered page is hidden as when minimised
// and shown again uncovered. Repeats of the same cover are ignored.
void OnWindowCoverChanged(WindowCover cover);
// The window is a normal window again after full screen or a maximise, its place settled: the shape asked for
// meanwhile is applied.
void OnWindowNormal();
// The main window's position on the screen changed.
void OnWindowMoved();
// The window's DPI changed (it moved to a monitor of another DPI, or its monitor's DPI changed). `suggestedOuter`
// is where the system would put it; `frameAtNewDpi` the outer rectangle of an empty client area at the origin for
// the new DPI. Game sizes are physical pixels: the client area keeps its size and only the frame follows the DPI.
void OnWindowDpiChanged(const Rect& suggestedOuter, const Rect& frameAtNewDpi);
// A second start of the client asks this window to come forward; false when the window is closing, and the new
// start should wait for this one to end instead.
bool TakesSecondStart();
