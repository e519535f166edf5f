// Starting WebKit before the window. Its network and web processes take a quarter of a second to start, and
// WebKit starts them only once a context, a view and a load exist; started before the program's registration on
// the session bus and its window, that launch runs while they are made. Everything started early is made from the
// settings the control would be given anyway (the rendering choice, the memory limit, the profile folder), after
// the session bus's address has left the environment its processes inherit.
#pragma once

#include <optional>
#include <string>

#include "platform/browser_calls.h"

// Creates the context and the view, unparented, and starts loading the game's address into it (the core's
// GameAddressToLoad), which makes WebKit launch both processes. Nothing is asked of the game's server before the
// core hears the view: the load's first navigation decision waits for it. The next BrowserStart takes that view,
// and the core's own navigation to the same address takes that load.
void BrowserWarmUp(const BrowserStartOptions& options, const std::optional<std::wstring>& gameAddress);
// A start that hands over to the running instance: the load is refused, and the view, the context and WebKit's
// processes go.
void BrowserDiscardWarmUp();
