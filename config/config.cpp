#include <climits>

#include "base/data_paths.h"
#include "base/text.h"
#include "config/app_config.h"

namespace {

std::int32_t ClampGameSize(std::int32_t value) {
    if (value < kMinGameSize) return kMinGameSize;
    if (value > kMaxGameSize) return kMaxGameSize;
    return value;
}

// Size keys fall back to their default text when absent; a text that does not convert keeps the field as it is.
void ApplySize(const IniKeys& keys, const std::wstring& key, const wchar_t* fallback, std::int32_t& field) {
    const auto found = keys.find(key);
    const auto number = ParseConfigInt(found != keys.end() ? found->second : std::wstring(fallback));
    if (number) field = ClampGameSize(*number);
}

// Comma-separated host names, each lowered and trimmed of blanks and tabs; empty entries are skipped.
void AddHostList(const std::wstring& list, std::set<std::wstring>& hosts) {
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(L',', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring entry = LowerAscii(list.substr(start, end - start));
        start = end + 1;
        const auto first = entry.find_first_not_of(L" \t");
        if (first == std::wstring::npos) continue;
        const auto last = entry.find_last_not_of(L" \t");
        hosts.insert(entry.substr(first, last - first + 1));
    }
}

}  // namespace

std::optional<std::int32_t> ParseConfigInt(const std::wstring& text) {
    std::size_t i = 0;
    // Leading white space as the C library sees it.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void ApplyConfig(const IniKeys& keys) {
    if (const auto url = keys.find(L"Game.Url"); url != keys.end()) gAppConfig.gameUrl = url->second;
    if (const auto title = keys.find(L"Game.Title"); title != keys.end()) gAppConfig.gameTitle = title->second;
    ApplySize(keys, L"Game.Width", L"450", gAppConfig.gameWidth);
    ApplySize(keys, L"Game.Height", L"800", gAppConfig.gameHeight);
    if (const auto list = keys.find(L"Security.ExternalHostWhitelist"); list != keys.end()) {
        AddHostList(list->second, gAppConfig.allowedHosts);
    }
    if (const auto limit = keys.find(L"Browser.MemoryLimitMB"); limit != keys.end()) {
        const auto number = ParseConfigInt(limit->second);
        if (number && *number > 0) gAppConfig.memoryLimitMiB = *number;
    }
    if (const auto list = keys.find(L"Security.ExternalBrowserHosts"); list != keys.end()) {
        AddHostList(list->second, gAppConfig.externalBrowserHosts);
    }
}

void LoadConfig() {
    // The file name is appended as text, not joined: a root folder gives two separators, which both systems accept.
    ApplyConfig(ReadIniFile(GetExeDirectory() + kPathSeparator + L"config.ini"));
}
