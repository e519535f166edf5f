// WebView2's key events in the core's words.
#pragma once

#include <WebView2.h>

#include "window/keys_win32.h"

// F10 arrives as a system key-down; key-up events of either kind, and kinds unknown to us, go on to the page.
constexpr KeyTransition TransitionForKeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND kind) {
    return kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
               ? KeyTransition::Down
               : KeyTransition::Up;
}
