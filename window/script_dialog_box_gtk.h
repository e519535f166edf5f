// The box of the host's own in which a page's alert, confirm, prompt or "leave this page?" reaches the player,
// over the main window. It leaves the window its keys (F10, F11, Alt+F4 are the window's while the box is up): the
// box is transient for the window, never modal, and nothing waits on it.
#pragma once

#include <string>

enum class ScriptBoxStyle {
    Message,   // the text and OK (alert)
    Question,  // the text, OK and Cancel (confirm, leaving the page)
    Input,     // the text, a line to type in with the default text, OK and Cancel (prompt)
};

// The player's answer: OK rather than Cancel or the box's close; what the line held (Input only).
using ScriptBoxAnswered = void (*)(bool accepted, const std::string& text);

// Shows the box (UTF-8 texts); `answered` comes once, when the player answers or CloseScriptBox ends it. One box at
// a time: a box still up is ended first.
void ShowScriptBox(ScriptBoxStyle style, const std::string& caption, const std::string& message,
                   const std::string& defaultText, ScriptBoxAnswered answered);
// Ends the box that is up, if any, as Cancel would; its answer comes before this returns.
void CloseScriptBox();
