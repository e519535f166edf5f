/*
 * Acts on what the page posts. A JSON message can report the game's orientation with its size, and
 * a plain string can retry the game or set the orientation; anything else is ignored without a log
 * line. The two forms are checked one after the other, not as alternatives, so one call may go
 * through both.
 */
#include "browser/page_bridge.h"

#include "browser/browser_events.h"
#include "browser/failure_page.h"
#include "log/log_repeats.h"
#include "window/geometry.h"

const wchar_t kOversizedPageMessageLog[] = L"Dropped page message over 65536 characters";
const wchar_t kPageMessageOverBudgetLog[] = L"Dropped page message over 1048576 characters a second";
// The log texts spell the numbers out, so changing a bound in the header stops the build until its
// text agrees.
static_assert(kMaxPageMessageLength == 65536, "kOversizedPageMessageLog names the bound");
static_assert(kPageMessageBudgetPerSecond == 1048576, "kPageMessageOverBudgetLog names the budget");

// A page that posts oversized messages in a loop must not grow the log: repeats are counted, not written.
void OnWebMessagesDropped(WebMessageDrop reason, std::int64_t count) {
    if (count <= 0) return;
    WriteRepeatableLog(reason == WebMessageDrop::OverBudget ? kPageMessageOverBudgetLog : kOversizedPageMessageLog,
                       count);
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
