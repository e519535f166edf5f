// The running shell's process-wide state: one instance, written field by field by the concern that owns it.
#pragma once

#include <cstdint>
#include <string>

#include "window/geometry_types.h"

struct ShellState {
    // Written at start-up.
    void* mainWindow = nullptr;  // the platform's window (HWND, GtkWindow*)
    std::wstring profileFolder;  // browser profile; empty when the data folder is unknown
    std::wstring logPath;        // client.log; empty when the data folder is unknown

    // Shape of the window; first values at start-up, then the geometry code.
    bool isLandscape = false;
    double aspectRatio = 450.0 / 800.0;

    // Borderless full screen.
    bool isFullscreen = false;
    std::uint32_t savedStyle = 0;
    WindowPlacement savedPlacement;

    // Browser references held by the platform layer (a counted reference each); empty until the controller exists.
    void* controller = nullptr;
    void* webView = nullptr;

    // Failure-page bookkeeping: whether a document (game or failure page) has finished loading since the last
    // navigation to the game, and whether a failure page is on its way.
    bool isPageShowing = false;
    bool isErrorPagePending = false;

    // The browser process itself exited: the control is closed for good and can show nothing, so the failure is
    // shown by a browser created anew. Set by the platform's process-failure handler.
    bool isBrowserGone = false;
};

inline ShellState gShellState;
