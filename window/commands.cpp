/*
 * Turns keys into window commands and carries them out. HandleAcceleratorKey lets only key-downs
 * through to HandleWindowKey, which picks the command, runs it and returns true when there was
 * one.
 */
#include "window/commands.h"

#include "base/shell_state.h"
#include "window/geometry.h"
#include "window/page_fullscreen.h"

WindowCommand CommandForKey(Key key) {
    switch (key) {
        case Key::F10:
            return WindowCommand::ToggleOrientation;
        case Key::F11:
        case Key::AltEnter:
            return WindowCommand::ToggleFullscreen;
        case Key::Escape:
            // Outside full screen Escape belongs to the game.
            return IsFullscreen() ? WindowCommand::ToggleFullscreen : WindowCommand::None;
        case Key::Other:
            break;
    }
    return WindowCommand::None;
}

void RunWindowCommand(WindowCommand command) {
    switch (command) {
        case WindowCommand::ToggleOrientation:
            // SetOrientation flips isLandscape before the window itself turns, so two quick
            // toggles cancel out.
            SetOrientation(!gShellState.isLandscape);
            break;
        case WindowCommand::ToggleFullscreen:
            TogglePlayerFullscreen();
            break;
        case WindowCommand::None:
            break;
    }
}

bool HandleWindowKey(Key key) {
    // Picked once, before it runs: leaving full screen changes what Escape means, and a second
    // lookup would report the key as unhandled.
    const WindowCommand command = CommandForKey(key);
    RunWindowCommand(command);
    return command != WindowCommand::None;
}

// Key-up events always go on to the page.
bool HandleAcceleratorKey(Key key, KeyTransition transition) {
    if (transition != KeyTransition::Down) return false;
    return HandleWindowKey(key);
}
