// Win32 key codes and system commands in the core's words.
#pragma once

#include <windows.h>

#include "base/product_names.h"

#include "window/commands.h"

constexpr wchar_t kMainWindowClassName[] = KAVRI_WIDE(KAVRI_MAIN_WINDOW_CLASS);
// Sent by a second start of the program to the running window, both parameters 0. The window answers whether it
// took the start (it comes forward) or is closing (the new start waits for it to end, then runs).
constexpr UINT kActivateInstanceMessage = WM_APP + 42;
constexpr LRESULT kSecondStartTaken = 1;
constexpr LRESULT kSecondStartRefusedClosing = 2;
// Posted from the system's network notifications (app/network_watch_win32.cpp) when the network may be back.
constexpr UINT kNetworkChangedMessage = WM_APP + 45;
// Posted from a connection try's own thread (browser/server_connection_win32.cpp) with its outcome: wParam 1 when
// it connected, 0 when not.
constexpr UINT kServerConnectionTriedMessage = WM_APP + 46;
// The orientation item of the system menu; its low four bits are 0, as system commands require.
constexpr UINT kToggleOrientationCommand = 0x1FF0;

constexpr Key KeyForVirtualKey(WPARAM virtualKey) {
    switch (virtualKey) {
        case VK_F10:
            return Key::F10;
        case VK_F11:
            return Key::F11;
        case VK_ESCAPE:
            return Key::Escape;
        default:
            return Key::Other;
    }
}

// WM_SYSKEYDOWN: Windows reports F10 alone as a system key, and every key held with Alt: of those only Alt+Enter
// is the window's; the other Alt combinations stay the system's.
constexpr Key KeyForSystemKey(WPARAM virtualKey) {
    switch (virtualKey) {
        case VK_F10:
            return Key::F10;
        case VK_RETURN:
            return Key::AltEnter;
        default:
            return Key::Other;
    }
}

// Windows uses the low four bits of a system command itself.
constexpr bool IsToggleOrientationCommand(WPARAM wParam) { return (wParam & 0xFFF0) == kToggleOrientationCommand; }
