// The running shell's process-wide state: one instance, written field by field by the concern that owns it.
// Platform handles are not here: each platform file keeps its own in a state object of its own.
#pragma once

#include <optional>
#include <string>

#include "window/geometry_types.h"

struct ShellState {
    // Written at start-up.
    std::wstring profileFolder;  // browser profile; empty when the data folder is unknown
    std::wstring logPath;        // client.log; empty when the data folder is unknown
    std::wstring windowPlacementPath;  // window.ini; empty when the data folder is unknown

    // Shape of the window; first values at start-up, then the geometry code.
    bool isLandscape = false;
    double aspectRatio = 450.0 / 800.0;
    bool isFullscreen = false;

    // The browser control exists in the window (from its creation until it closes or its browser process dies).
    bool hasBrowser = false;
    // The browser area last given to the control; a re-fit to the same rectangle is not sent again.
    std::optional<Rect> browserBounds;

    // Failure-page bookkeeping: whether a document (game or failure page) has finished loading since the last
    // navigation to the game, and whether a failure page is on its way.
    bool isPageShowing = false;
    bool isFailurePagePending = false;
    // The browser process exited: the control brought up anew shows the process-failure page, not the game.
    bool isRestartAfterBrowserExit = false;
};

inline ShellState gShellState;
