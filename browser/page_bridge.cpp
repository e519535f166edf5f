#include "browser/page_bridge.h"

#include "browser/browser_events.h"
#include "browser/failure_page.h"
#include "window/geometry.h"

void HandleWebMessage(const std::optional<std::wstring>& json, const std::optional<std::wstring>& text) {
    if (json && !json->empty() && GetJsonString(*json, L"type") == L"game-orientation") {
        const std::int32_t height = GetJsonInt(*json, L"height");
        const std::int32_t width = GetJsonInt(*json, L"width");
        ApplyGameOrientation(GetJsonString(*json, L"orientation"), width, height);
    }
    if (!text || text->empty()) return;
    if (*text == L"retry") {
        RetryGame();
    } else if (*text == L"orientation:landscape") {
        SetOrientation(true);
    } else if (*text == L"orientation:portrait") {
        SetOrientation(false);
    }
}
