// What the core asks of the main window: the down-calls. Each platform defines them over its own window state
// (window/window_win32.cpp, window/window_gtk.cpp); tests/fakes/ has a recording stand-in. A failed read gives a
// zero rectangle, as the arithmetic expects.
#pragma once

#include <string>
#include <vector>

#include "base/rect.h"

// What the session's end is told while the close keeps it waiting: the game is saving (app/close_sequence.cpp).
extern const wchar_t kSavingBeforeSessionEndsReason[];

// Smallest outer size to which the player can drag the window, in physical pixels.
constexpr int kMinTrackSize = 360;

enum class PlacementState { Normal, Maximized };

// Where the normal (neither maximised nor full screen) window is, and whether it is maximised over that place.
struct NormalPlacement {
    Rect normalOuter;  // screen coordinates, frame included
    PlacementState state = PlacementState::Normal;
    bool operator==(const NormalPlacement&) const = default;
};

Rect WindowClientRect();  // left and top are 0
Rect WindowOuterRect();   // screen coordinates, frame included
bool WindowIsMaximized();
// The outer rectangle for a client rectangle: the window's own frame at the window's DPI.
Rect WindowOuterRectForClient(const Rect& client);
Rect MonitorWorkArea();  // nearest monitor, less task bars and docks
Rect MonitorArea();      // nearest monitor, whole
// The work area of every monitor there is now, in screen coordinates.
std::vector<Rect> MonitorWorkAreas();
// The normal window's placement; in full screen, the one from before it; a minimised window's normal place.
NormalPlacement WindowNormalPlacement();
// Puts the normal window at `placement.normalOuter`, then maximises it over that place when asked.
void WindowRestorePlacement(const NormalPlacement& placement);
// Move and size the outer window, keeping its z-order and not activating it.
void WindowMoveResize(int x, int y, int width, int height);
// Whether the window manager has still to answer a request of ours (a size, leaving full screen); once it has, the
// platform reports OnWindowNormal. Windows answers at once: always false there.
bool WindowAwaitsWindowManager();
// Borderless cover of `monitor`, brought to the top. The platform keeps the window's frame and placement from
// before, and leaving puts back exactly those (a maximised window comes back maximised).
void WindowEnterFullscreen(const Rect& monitor);
void WindowLeaveFullscreen();
// A modal box owned by the main window: error icon, one OK button.
void ShowErrorBox(const std::wstring& caption, const std::wstring& text);
// Takes the window off the screen at once (the close goes on out of sight); it is not shown again.
void WindowHide();
// Destroys the main window for good; the platform then closes the browser control and ends the main loop with 0.
void WindowDestroy();
