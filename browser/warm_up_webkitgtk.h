// Starting WebKit before the window. Its network and web processes take a quarter of a second to start, and
// WebKit starts them only once a context, a view and a load exist; started before the program's registration on
// the session bus and its window, that launch runs while they are made. Everything started early is made from the
// settings the control would be given anyway (the rendering choice, the memory limit, the profile folder), after
// the session bus's address has left the environment its processes inherit.
#pragma once

#include "browser/browser_control.h"

// Creates the context and the view, unparented, and loads a blank page into it, which makes WebKit launch both
// processes. The next BrowserStart takes that view and loads the game once the blank page is in.
void BrowserWarmUp(const BrowserStartOptions& options);
// A start that hands over to the running instance: the view and the context go, and WebKit's processes with them.
void BrowserDiscardWarmUp();
