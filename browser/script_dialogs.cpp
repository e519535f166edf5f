#include "browser/script_dialogs.h"

#include <deque>

#include "base/clock.h"
#include "base/shell_state.h"
#include "log/log_repeats.h"
#include "platform/browser_calls.h"

const wchar_t kLeavePageQuestion[] = L"要离开此页面吗？系统可能不会保存你所做的更改。";
const wchar_t kScriptDialogSuppressedLog[] = L"Script dialog answered without showing";

namespace {

// Whether the player has a page's dialog in front of them.
enum class ScriptDialogState { None, Asking };

struct ScriptDialogs {
    ScriptDialogState state = ScriptDialogState::None;
    // When each dialog shown in the current window was shown, oldest first.
    std::deque<std::int64_t> shownTimes;
};

ScriptDialogs gDialogs;

// Whether one more dialog may show now; counts it when it may.
bool TakeShowing() {
    const std::int64_t now = MonotonicMilliseconds();
    while (!gDialogs.shownTimes.empty() && now - gDialogs.shownTimes.front() >= kScriptDialogWindowMs) {
        gDialogs.shownTimes.pop_front();
    }
    if (static_cast<int>(gDialogs.shownTimes.size()) >= kScriptDialogBurst) return false;
    gDialogs.shownTimes.push_back(now);
    return true;
}

}  // namespace

ScriptDialogAnswer OnScriptDialogOpening(ScriptDialogKind kind) {
    // While the window closes nothing may hold the unload: leaving is confirmed, anything else is not shown.
    if (gShellState.closeStage != CloseStage::Open) {
        return kind == ScriptDialogKind::BeforeUnload ? ScriptDialogAnswer::Accept : ScriptDialogAnswer::Dismiss;
    }
    // One at a time (frames of other processes can ask while the first box is up), and no more than the burst.
    if (gDialogs.state == ScriptDialogState::Asking || !TakeShowing()) {
        WriteRepeatableLog(kScriptDialogSuppressedLog);
        return ScriptDialogAnswer::Dismiss;
    }
    gDialogs.state = ScriptDialogState::Asking;
    return ScriptDialogAnswer::AskPlayer;
}

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring BoundScriptDialogText(std::wstring_view text) {
    std::wstring shown;
    std::size_t characters = 0;
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size();) {
        // A surrogate pair (UTF-16, Windows) is one character, kept or cut whole.
        const bool isPair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        const std::size_t units = isPair ? 2 : 1;
        // CR LF is one line break: the LF counts, as a lone CR does.
        const bool breaksLine =
            text[i] == L'\n' || (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'));
        if (characters == kScriptDialogMaxCharacters || (breaksLine && lines == kScriptDialogMaxLines)) {
            if (!shown.empty() && shown.back() == L'\r') shown.pop_back();
            shown += L'\u2026';
            return shown;
        }
        shown.append(text.substr(i, units));
        ++characters;
        if (breaksLine) ++lines;
        i += units;
    }
    return shown;
}

std::wstring ScriptDialogMessage(ScriptDialogKind kind, std::wstring_view pageMessage) {
    if (kind == ScriptDialogKind::BeforeUnload) return kLeavePageQuestion;
    return BoundScriptDialogText(pageMessage);
}

void OnScriptDialogClosed() { gDialogs.state = ScriptDialogState::None; }

void ForgetScriptDialogs() { gDialogs = ScriptDialogs{}; }

void DismissScriptDialogForClose() {
    if (gDialogs.state == ScriptDialogState::Asking) BrowserDismissScriptDialog();
}
