// Keys and menu commands of the main window, the same whether the window or the page holds the focus.
#pragma once

#include "platform/events.h"

// What a key-down means: F10 turns, F11 toggles full screen, Escape leaves it (outside it, Escape is the game's).
WindowCommand CommandForKey(Key key);
