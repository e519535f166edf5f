// WebView2's key events in the core's words.
#pragma once

#include <WebView2.h>

#include "window/keys_win32.h"

// F10 arrives as a system key-down; key-up events of either kind, and kinds unknown to us, go on to the page.
// The page's keys come as the window's would: a system key-down is a key held with Alt (or F10).
constexpr Key KeyForAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtualKey) {
    const bool isSystemKey =
        kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    if (isSystemKey && virtualKey == VK_RETURN) return Key::AltEnter;
    return KeyForVirtualKey(virtualKey);
}

constexpr KeyTransition TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND kind) {
    return kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
               ? KeyTransition::Down
               : KeyTransition::Up;
}
