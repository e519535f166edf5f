#include "browser/page_bridge.h"

#include <regex>

#include "browser/browser_events.h"
#include "browser/failure_page.h"
#include "window/geometry.h"

namespace {

// First match in the text wins, whatever its nesting: these are field readers, not a JSON parser.
std::wsmatch SearchField(const std::wstring& json, const std::wstring& key, const wchar_t* valuePattern) {
    const std::wregex pattern(L"\\\"" + key + L"\\\"\\s*:\\s*" + valuePattern, std::regex::ECMAScript);
    std::wsmatch match;
    std::regex_search(json, match, pattern);
    return match;
}

}  // namespace

std::wstring GetJsonString(const std::wstring& json, const std::wstring& key) {
    const std::wsmatch match = SearchField(json, key, L"\\\"([^\\\"]*)\\\"");
    return match.empty() ? std::wstring() : match[1].str();
}

std::int32_t GetJsonInt(const std::wstring& json, const std::wstring& key) {
    const std::wsmatch match = SearchField(json, key, L"(\\d+)");
    if (match.empty()) return 0;
    const std::wstring digits = match[1].str();
    // Leading zeros are fine; anything above 2147483647 reads as 0.
    std::int64_t value = 0;
    for (const wchar_t c : digits) {
        value = value * 10 + (c - L'0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}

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
        SetOrientation(Orientation::Landscape);
    } else if (*text == L"orientation:portrait") {
        SetOrientation(Orientation::Portrait);
    }
}
