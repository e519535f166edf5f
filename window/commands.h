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
// A key pressed while the page has the focus (an up-call of the browser controls); true when the key was used and
// must not reach the page.
bool HandleAcceleratorKey(Key key, KeyTransition transition);
