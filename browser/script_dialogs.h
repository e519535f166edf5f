// A page's script dialogs (alert, confirm, prompt, and the "leave this page?" of beforeunload), decided once for
// every engine: what is answered at once, what the player is asked, one dialog at a time, and a flood answered
// without showing. The backends ask through OnScriptDialogOpening from their engine's dialog event and translate
// the answer (browser/events_webview2.cpp: a box of the host's own; browser/control_webkitgtk.cpp: WebKit's own
// dialog, which holds the page until it is answered).
#pragma once

#include <cstdint>

enum class ScriptDialogKind { Alert, Confirm, Prompt, BeforeUnload };

enum class ScriptDialogAnswer {
    Accept,     // answered with OK at once (leaving the page while the window closes)
    Dismiss,    // answered at once without showing: cancel for confirm, prompt and leaving, nothing for an alert
    AskPlayer,  // shown to the player; the backend reports OnScriptDialogClosed once it is answered
};

// Within a window of kScriptDialogWindowMs from the first dialog shown, at most kScriptDialogBurst are shown; the
// rest are answered without showing, so a page looping on alert() cannot keep the player from the game.
inline constexpr int kScriptDialogBurst = 3;
inline constexpr std::int64_t kScriptDialogWindowMs = 10000;

// The question the host asks for a page's beforeunload (the engine gives no text of the page's for it).
extern const wchar_t kLeavePageQuestion[];
extern const wchar_t kScriptDialogSuppressedLog[];

ScriptDialogAnswer OnScriptDialogOpening(ScriptDialogKind kind);
// The dialog the core let the player see has been answered (or its page went).
void OnScriptDialogClosed();
// Forgets the dialogs shown so far (tests).
void ForgetScriptDialogs();
