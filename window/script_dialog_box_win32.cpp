#include "window/script_dialog_box_win32.h"

#include <string>
#include <vector>

namespace {

constexpr int kMessageId = 100;
constexpr int kInputId = 101;
constexpr wchar_t kOkText[] = L"确定";
constexpr wchar_t kCancelText[] = L"取消";
constexpr wchar_t kFontName[] = L"MS Shell Dlg";
// Dialog units.
constexpr short kBoxWidth = 260;
constexpr short kBoxHeight = 92;

// An in-memory dialog template: a DLGTEMPLATE followed by DLGITEMTEMPLATEs, each on a DWORD boundary.
class DialogTemplate {
public:
    void Header(DWORD style, WORD items, short cx, short cy, const std::wstring& caption) {
        PutDword(style);
        PutDword(0);  // extended style
        words_.push_back(items);
        PutShorts({0, 0, cx, cy});
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard dialog class
        PutText(caption);
        words_.push_back(9);  // DS_SETFONT: point size, then the face
        PutText(kFontName);
    }
    // `atom`: 0x0080 button, 0x0081 edit, 0x0082 static.
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const std::wstring& text) {
        if (words_.size() % 2 != 0) words_.push_back(0);
        PutDword(style | WS_CHILD | WS_VISIBLE);
        PutDword(0);
        PutShorts({x, y, cx, cy});
        words_.push_back(id);
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        PutText(text);
        words_.push_back(0);  // no creation data
    }
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void PutDword(DWORD value) {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void PutShorts(std::initializer_list<short> values) {
        for (const short value : values) words_.push_back(static_cast<WORD>(value));
    }
    void PutText(const std::wstring& text) {
        for (const wchar_t c : text) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }
    // WORDs from a vector start on a boundary fit for the DWORDs in them.
    std::vector<WORD> words_;
};

INT_PTR CALLBACK InputBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(box, DWLP_USER, lParam);
            return TRUE;  // the dialog manager focuses the line and selects its default text
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* reply = reinterpret_cast<ScriptBoxReply*>(GetWindowLongPtrW(box, DWLP_USER));
                const int length = GetWindowTextLengthW(GetDlgItem(box, kInputId));
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                GetDlgItemTextW(box, kInputId, text.data(), length + 1);
                text.resize(static_cast<std::size_t>(length));
                reply->accepted = true;
                reply->text = text;
                EndDialog(box, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(box, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

// MessageBoxW has no line to type in: the prompt is a dialog of its own, from a template built here.
ScriptBoxReply AskForInput(HWND owner, const std::wstring& caption, const std::wstring& message,
                           const std::wstring& defaultText) {
    DialogTemplate dialog;
    dialog.Header(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, kBoxWidth,
                  kBoxHeight, caption);
    dialog.Item(SS_LEFT | SS_NOPREFIX, 7, 7, kBoxWidth - 14, 40, kMessageId, 0x0082, message);
    dialog.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 52, kBoxWidth - 14, 14, kInputId, 0x0081, defaultText);
    dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, kBoxWidth - 118, 72, 54, 14, IDOK, 0x0080, kOkText);
    dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, kBoxWidth - 61, 72, 54, 14, IDCANCEL, 0x0080, kCancelText);
    ScriptBoxReply reply;
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Data(), owner, InputBoxProc,
                            reinterpret_cast<LPARAM>(&reply));
    return reply;
}

}  // namespace

ScriptBoxReply AskInScriptBox(HWND owner, ScriptBoxStyle style, const std::wstring& caption,
                              const std::wstring& message, const std::wstring& defaultText) {
    if (style == ScriptBoxStyle::Input) return AskForInput(owner, caption, message, defaultText);
    const UINT buttons = style == ScriptBoxStyle::Message ? MB_OK | MB_ICONINFORMATION : MB_OKCANCEL | MB_ICONQUESTION;
    ScriptBoxReply reply;
    reply.accepted = MessageBoxW(owner, message.c_str(), caption.c_str(), buttons) == IDOK;
    return reply;
}

namespace {

// Dialogs (MessageBoxW's and the input box are both of the dialog class) owned by the window in lParam.
BOOL CALLBACK EndOwnedBox(HWND candidate, LPARAM owner) {
    wchar_t className[8] = {};
    if (GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner) &&
        GetClassNameW(candidate, className, 8) > 0 && std::wstring(className) == L"#32770") {
        EndDialog(candidate, IDCANCEL);
    }
    return TRUE;
}

}  // namespace

void CloseScriptBox(HWND owner) {
    if (owner) EnumThreadWindows(GetCurrentThreadId(), &EndOwnedBox, reinterpret_cast<LPARAM>(owner));
}
