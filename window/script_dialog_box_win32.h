// The box of the host's own in which a page's alert, confirm, prompt or "leave this page?" reaches the player, owned
// by the main window. Shown from the message loop only (window/window_win32.h, PostToMessageLoop): it is modal.
#pragma once

#include <windows.h>

#include <string>

enum class ScriptBoxStyle {
    Message,   // the text and OK (alert)
    Question,  // the text, OK and Cancel (confirm, leaving the page)
    Input,     // the text, a line to type in with the default text, OK and Cancel (prompt)
};

struct ScriptBoxReply {
    bool accepted = false;  // OK, rather than Cancel or the box's close button
    std::wstring text;      // what the line held when OK was pressed (Input only)
};

ScriptBoxReply AskInScriptBox(HWND owner, ScriptBoxStyle style, const std::wstring& caption,
                              const std::wstring& message, const std::wstring& defaultText);
// Ends the box `owner` has up, if any, as Cancel would: AskInScriptBox returns once its modal loop comes round.
void CloseScriptBox(HWND owner);
