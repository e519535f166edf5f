// Closing the main window. A close request (the close button, Alt+F4, the window manager, the end of the session,
// a termination signal) takes the window off the screen at once; then, out of sight, the page is hidden and let
// unload, so that a game saving on visibilitychange, pagehide, beforeunload or unload keeps the player's progress;
// then the engine shuts down in its own orderly way, so that what the page stored is on disk; then the window goes
// and the process ends with 0. Neither a page that never finishes unloading nor an engine that never ends can hold
// the close for longer than their bounds.
// The platform windows call OnCloseRequested, the browser controls OnBrowserShutDown (platform/events.h);
// OnCloseTimerElapsed hears the close's bound; OnPageUnloaded is the hook the close hands to UnloadPageForClose
// (browser/navigation_tracker.h).
#pragma once

#include "platform/events.h"

// How long the page may take to unload before the engine is shut down anyway.
inline constexpr int kPageUnloadBoundMilliseconds = 1000;
// How long the engine may take, once the page has gone, to write what the page stored and end.
inline constexpr int kEngineShutdownBoundMilliseconds = 1500;

extern const wchar_t kPageUnloadTimedOutLog[];
extern const wchar_t kEngineShutdownTimedOutLog[];

// The page that the close let go has finished unloading (or has nothing left to unload).
void OnPageUnloaded();
// The bound the close started (CoreTimer::CloseBound) has passed.
void OnCloseTimerElapsed();
