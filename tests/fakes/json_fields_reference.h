// Test only: the field readers' rules written as the regular expressions they were first defined by, to check the
// readers against. For short texts only: a backtracking matcher recurses once per character.
#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>

// The pattern of one key, compiled once per key: the rules, not their cost, are what is compared.
inline const std::wregex& ReferencePattern(const std::wstring& key, bool number) {
    static std::map<std::pair<std::wstring, bool>, std::wregex> compiled;
    auto found = compiled.find({key, number});
    if (found == compiled.end()) {
        const std::wstring value = number ? L"(\\d+)" : L"\\\"([^\\\"]*)\\\"";
        found = compiled.emplace(std::pair(key, number), std::wregex(L"\\\"" + key + L"\\\"\\s*:\\s*" + value)).first;
    }
    return found->second;
}

inline std::wstring RegexString(const std::wstring& json, const std::wstring& key) {
    std::wsmatch match;
    return std::regex_search(json, match, ReferencePattern(key, false)) ? match[1].str() : std::wstring();
}

inline std::int32_t RegexInt(const std::wstring& json, const std::wstring& key) {
    std::wsmatch match;
    if (!std::regex_search(json, match, ReferencePattern(key, true))) return 0;
    std::int64_t value = 0;
    for (const wchar_t c : match[1].str()) {
        value = value * 10 + (c - L'0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}
