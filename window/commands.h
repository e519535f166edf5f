// Keys and system-menu commands of the main window, the same whether the window or the page holds the focus.
#pragma once

#include <cstdint>

constexpr int kVirtualKeyEscape = 0x1B;
constexpr int kVirtualKeyF10 = 0x79;
constexpr int kVirtualKeyF11 = 0x7A;

constexpr std::uint32_t kToggleOrientationCommand = 0x1FF0;
constexpr std::uint32_t kActivateInstanceMessage = 0x8000 + 42;  // WM_APP + 42
constexpr int kMinTrackSize = 360;

// The browser control's key event kinds.
constexpr int kKeyEventKindKeyDown = 0;
constexpr int kKeyEventKindKeyUp = 1;
constexpr int kKeyEventKindSystemKeyDown = 2;
constexpr int kKeyEventKindSystemKeyUp = 3;

enum class WindowCommand { None, ToggleOrientation, ToggleFullscreen };

// A key that reached the page (the accelerator-key path): key-down and system-key-down only.
WindowCommand CommandForKey(int keyEventKind, int virtualKey);
// A key that reached the window itself: plain key-down for all three, and F10 from the system-key message too,
// since Windows reports F10 only as a system key.
WindowCommand CommandForWindowKey(bool isSystemKey, int virtualKey);
WindowCommand CommandForSystemCommand(std::uintptr_t wParam);
void RunWindowCommand(WindowCommand command);

// The accelerator-key handler's body: runs the key's command; true when the key was used (mark it handled).
bool HandleAcceleratorKey(int keyEventKind, int virtualKey);
