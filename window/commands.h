// Keys and menu commands of the main window, the same whether the window or the page holds the focus.
#pragma once

// The only keys the client gives a meaning; the platform maps its own key codes onto these.
enum class Key { Other, Escape, F10, F11 };
enum class KeyTransition { Down, Up };

enum class WindowCommand { None, ToggleOrientation, ToggleFullscreen };

// What a key-down means: F10 turns, F11 toggles full screen, Escape leaves it (outside it, Escape is the game's).
WindowCommand CommandForKey(Key key);
void RunWindowCommand(WindowCommand command);
// A key-down that reached the window itself; true when it was used.
bool HandleWindowKey(Key key);
// HandleAcceleratorKey (the page's path) is declared with the browser's events in browser/browser_events.h.

// The player, the window manager, the session or a signal asked the window to close (app/close_sequence.cpp).
void OnCloseRequested();
// The bound started by WindowStartCloseTimer has passed.
void OnCloseTimerElapsed();
