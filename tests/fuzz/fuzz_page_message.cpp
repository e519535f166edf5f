// The field readers against anything a page could post. Short texts are also read by the regular expressions that
// first defined the rules (they recurse per character, so only short ones), and both must agree.
#include <cstdlib>
#include <map>
#include <regex>
#include <utility>

#include "browser/json_fields.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kCompareUpTo = 256;

// The pattern of one key, compiled once: the readers' rules, not their cost, are what is compared.
const std::wregex& Pattern(const std::wstring& key, bool number) {
    static std::map<std::pair<std::wstring, bool>, std::wregex> compiled;
    auto found = compiled.find({key, number});
    if (found == compiled.end()) {
        const std::wstring value = number ? L"(\\d+)" : L"\\\"([^\\\"]*)\\\"";
        found = compiled.emplace(std::pair(key, number), std::wregex(L"\\\"" + key + L"\\\"\\s*:\\s*" + value)).first;
    }
    return found->second;
}

std::wstring RegexString(const std::wstring& json, const std::wstring& key) {
    std::wsmatch match;
    const std::wregex& pattern = Pattern(key, false);
    return std::regex_search(json, match, pattern) ? match[1].str() : std::wstring();
}

std::int32_t RegexInt(const std::wstring& json, const std::wstring& key) {
    std::wsmatch match;
    const std::wregex& pattern = Pattern(key, true);
    if (!std::regex_search(json, match, pattern)) return 0;
    std::int64_t value = 0;
    for (const wchar_t c : match[1].str()) {
        value = value * 10 + (c - L'0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring json = WideFromFuzzBytes(data, size);
    for (const wchar_t* key : {L"type", L"width", L"height", L"orientation", L"t"}) {
        const std::wstring text = GetJsonString(json, key);
        const std::int32_t number = GetJsonInt(json, key);
        if (text.size() > json.size() || text.find(L'"') != std::wstring::npos || number < 0) std::abort();
        if (json.size() <= kCompareUpTo && (text != RegexString(json, key) || number != RegexInt(json, key)))
            std::abort();
    }
    return 0;
}
