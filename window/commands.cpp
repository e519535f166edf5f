#include "window/commands.h"

#include "app/shell_state.h"
#include "window/geometry.h"

namespace {

WindowCommand CommandForKeyDown(int virtualKey) {
    switch (virtualKey) {
        case kVirtualKeyF10:
            return WindowCommand::ToggleOrientation;
        case kVirtualKeyF11:
            return WindowCommand::ToggleFullscreen;
        case kVirtualKeyEscape:
            // Outside full screen Escape belongs to the game.
            return gShellState.isFullscreen ? WindowCommand::ToggleFullscreen : WindowCommand::None;
        default:
            return WindowCommand::None;
    }
}

}  // namespace

WindowCommand CommandForKey(int keyEventKind, int virtualKey) {
    if (keyEventKind != kKeyEventKindKeyDown && keyEventKind != kKeyEventKindSystemKeyDown) return WindowCommand::None;
    return CommandForKeyDown(virtualKey);
}

WindowCommand CommandForWindowKey(bool isSystemKey, int virtualKey) {
    if (isSystemKey) return virtualKey == kVirtualKeyF10 ? WindowCommand::ToggleOrientation : WindowCommand::None;
    return CommandForKeyDown(virtualKey);
}

WindowCommand CommandForSystemCommand(std::uintptr_t wParam) {
    return (wParam & 0xFFF0) == kToggleOrientationCommand ? WindowCommand::ToggleOrientation : WindowCommand::None;
}

void RunWindowCommand(WindowCommand command) {
    switch (command) {
        case WindowCommand::ToggleOrientation:
            SetOrientation(!gShellState.isLandscape);
            break;
        case WindowCommand::ToggleFullscreen:
            ToggleFullscreen();
            break;
        case WindowCommand::None:
            break;
    }
}

bool HandleAcceleratorKey(int keyEventKind, int virtualKey) {
    const WindowCommand command = CommandForKey(keyEventKind, virtualKey);
    RunWindowCommand(command);
    return command != WindowCommand::None;
}
