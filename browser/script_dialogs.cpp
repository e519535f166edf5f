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

void OnScriptDialogClosed() { gDialogs.state = ScriptDialogState::None; }

void ForgetScriptDialogs() { gDialogs = ScriptDialogs{}; }

void DismissScriptDialogForClose() {
    if (gDialogs.state == ScriptDialogState::Asking) BrowserDismissScriptDialog();
}
