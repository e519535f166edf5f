// A page's script dialogs (alert, confirm, prompt, and the "leave this page?" of beforeunload), decided once for
// every engine: what is answered at once, what the player is asked, one dialog at a time, and a flood answered
// without showing, and what of the page's text a dialog may show. The backends ask through OnScriptDialogOpening
// from their engine's dialog event and translate the answer into a box of the host's own with the core's text
// (browser/events_webview2.cpp, browser/events_webkitgtk.cpp), which holds the page until it is answered.
#pragma once

#include "platform/events.h"

#include <cstdint>

// Within a window of kScriptDialogWindowMs from the first dialog shown, at most kScriptDialogBurst are shown; the
// rest are answered without showing, so a page looping on alert() cannot keep the player from the game.
inline constexpr int kScriptDialogBurst = 3;
inline constexpr std::int64_t kScriptDialogWindowMs = 10000;

extern const wchar_t kScriptDialogSuppressedLog[];

// Forgets the dialogs shown so far (tests).
void ForgetScriptDialogs();
// The window starts to close: a dialog the player is asked goes first, with the window, so that the page's script
// (its unload among it) can go on; the engine holds the page's scripts while its dialog waits.
void DismissScriptDialogForClose();
