// The running shell's process-wide state: one instance, written field by field by the concern that owns it.
// Platform handles are not here: each platform file keeps its own in a state object of its own.
#pragma once

#include <optional>
#include <string>

#include "window/geometry_types.h"

// Where the main window is on its way out (app/close_sequence.cpp).
enum class CloseStage {
    Open,
    UnloadingPage,  // asked to close: the page is hidden and unloading, the window still stands
    Closed,         // the window is being destroyed
};

// A shape asked for while the window was minimised: a turn (the orientation is already recorded), or the size a
// game reported.
struct PendingShape {
    enum class Kind { Turn, GameSize };
    Kind kind = Kind::Turn;
    int gameWidth = 0;
    int gameHeight = 0;
};

struct ShellState {
    // Written at start-up.
    std::wstring profileFolder;  // browser profile; empty when the data folder is unknown
    std::wstring logPath;        // client.log; empty when the data folder is unknown
    std::wstring windowPlacementPath;  // window.ini; empty when the data folder is unknown

    // Shape of the window; first values at start-up, then the geometry code.
    bool isLandscape = false;
    double aspectRatio = 450.0 / 800.0;
    bool isFullscreen = false;
    // Minimised (iconified): the page is hidden, and the window's shape waits in `pendingShape` until it is back.
    bool isMinimized = false;
    std::optional<PendingShape> pendingShape;

    // The browser control exists in the window (from its creation until it closes or its browser process dies).
    bool hasBrowser = false;
    // The browser area last given to the control; a re-fit to the same rectangle is not sent again.
    std::optional<Rect> browserBounds;

    // Failure-page bookkeeping: whether a document (game or failure page) has finished loading since the last
    // navigation to the game, and whether a failure page is on its way.
    bool isPageShowing = false;
    bool isFailurePagePending = false;
    // A navigation to the game (first load or retry) is under way: further retries are folded into it.
    bool isGameNavigationPending = false;

    // The page holds an element in full screen; the client's full screen was entered for it (not by the player).
    bool isPageFullscreen = false;
    bool isFullscreenForPage = false;
    // The browser process exited: the control brought up anew shows the process-failure page, not the game.
    bool isRestartAfterBrowserExit = false;

    // Written by the close sequence only.
    CloseStage closeStage = CloseStage::Open;
};

inline ShellState gShellState;
