// Which display server the main window runs on. Placing and centring the window need X11, so the window runs on
// X11 whenever the session has an X display (XWayland under a Wayland desktop), whatever GDK_BACKEND asks; on
// Wayland alone the compositor places the window and the program only sizes it.
#pragma once

#include <optional>
#include <string>

enum class DisplayServer {
    X11,
    Wayland,
    Other,  // a backend of GDK's that is neither (Broadway)
};

// What the session's environment says before GTK opens a display.
struct DisplayEnvironment {
    std::string xDisplay;                   // DISPLAY; empty when unset
    std::optional<std::string> gdkBackend;  // GDK_BACKEND as the session set it
};

// The backend list GDK opens in place of the session's GDK_BACKEND: X11 first, then what the session asked for, in
// case its X display cannot be opened. Absent when GDK_BACKEND stays as it is (no X display, or X11 already first).
std::optional<std::string> ChooseGdkBackends(const DisplayEnvironment& session);

// The display is open: records who places the window (ShellState::windowPlacing) and logs what the window runs on
// where that is not plain X11.
void OnDisplayOpened(DisplayServer opened, const DisplayEnvironment& session);
