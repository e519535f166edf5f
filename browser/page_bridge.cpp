#include "browser/page_bridge.h"

#include "base/clock.h"
#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "log/log_repeats.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "window/geometry.h"

const wchar_t kOversizedPageMessageLog[] = L"Dropped page message over 65536 characters";
const wchar_t kPageMessageOverBudgetLog[] = L"Dropped page message over 1048576 characters a second";
static_assert(kMaxPageMessageLength == 65536, "kOversizedPageMessageLog names the bound");
static_assert(kPageMessageBudgetPerSecond == 1048576, "kPageMessageOverBudgetLog names the budget");
static_assert(kPageMessageWindowMs == 1000, "kPageMessageOverBudgetLog says a second");

// A page that posts oversized messages in a loop must not grow the log: repeats are counted, not written.
void OnWebMessagesDropped(WebMessageDrop reason, std::int64_t count) {
    if (count <= 0) return;
    WriteRepeatableLog(reason == WebMessageDrop::OverBudget ? kPageMessageOverBudgetLog : kOversizedPageMessageLog,
                       count);
}

// The budget is each document's: a game that reloads itself (a retry) is heard at once, whatever the document
// before it posted. Loading a document takes far longer than a window holds messages.
void OnTopDocumentCommitted() { gShellState.pageMessages = {}; }

// The window opens with its first message and lasts kPageMessageWindowMs however its messages fare: once spent, it
// refuses every further one to its end, the smallest too. A message refused for its length costs nothing of the
// budget.
bool AdmitPageMessage(std::size_t jsonLength) {
    if (jsonLength > kMaxPageMessageLength) {
        OnWebMessagesDropped(WebMessageDrop::TooLong, 1);
        return false;
    }
    PageMessageWindow& window = gShellState.pageMessages;
    const std::int64_t now = MonotonicMilliseconds();
    if (window.state == PageMessageWindowState::None || now - window.openedAtMs >= kPageMessageWindowMs) {
        window = {PageMessageWindowState::Open, now, 0};
    }
    if (window.state == PageMessageWindowState::Open) {
        window.cost += jsonLength + kPageMessageCrossingCost;
        if (window.cost <= kPageMessageBudgetPerSecond) return true;
        window.state = PageMessageWindowState::Spent;
    }
    OnWebMessagesDropped(WebMessageDrop::OverBudget, 1);
    BrowserRefusePageMessagesFor(static_cast<int>(window.openedAtMs + kPageMessageWindowMs - now));
    return false;
}

void HandleWebMessage(const std::optional<std::wstring>& json, const std::optional<std::wstring>& text) {
    if (json && !json->empty() && GetJsonString(*json, L"type") == L"game-orientation") {
        const std::int32_t height = GetJsonInt(*json, L"height");
        const std::int32_t width = GetJsonInt(*json, L"width");
        ApplyGameOrientation(GetJsonString(*json, L"orientation"), width, height);
    }
    // A message posted as an object has no string form, so handling ends here for it.
    if (!text || text->empty()) return;
    if (*text == L"retry") {
        RetryGame();
    } else if (*text == L"orientation:landscape") {
        SetOrientation(true);
    } else if (*text == L"orientation:portrait") {
        SetOrientation(false);
    }
}
