// Closing the main window. A close request (the close button, Alt+F4, the window manager, the end of the session,
// a termination signal) first hides the page and lets it unload, so that a game saving on visibilitychange,
// pagehide, beforeunload or unload keeps the player's progress; then the window goes and the process ends with 0.
// A page that never finishes unloading cannot hold the close for longer than the bound.
// The platform windows call OnCloseRequested and OnCloseTimerElapsed; the navigation tracker calls OnPageUnloaded.
#pragma once

// How long the page may take to unload before the window closes anyway.
inline constexpr int kPageUnloadBoundMilliseconds = 1000;

extern const wchar_t kPageUnloadTimedOutLog[];

// The player, the window manager, the session or a signal asked the window to close.
void OnCloseRequested();
// The bound started by WindowStartCloseTimer has passed.
void OnCloseTimerElapsed();
// The page that the close let go has finished unloading (or has nothing left to unload).
void OnPageUnloaded();
