#include "browser/json_fields.h"

#include <optional>
#include <string_view>

namespace {

// Blanks between the key, the colon and the value: tab, line feed, vertical tab, form feed, carriage return and
// space, and nothing else. The same set on every build, whatever the C runtime calls a space (the Windows runtime
// would add the no-break and the Unicode spaces).
bool IsFieldBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Only the ASCII digits: other scripts' digits and superscripts are no number here.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::size_t SkipBlanks(std::wstring_view text, std::size_t at) {
    while (at < text.size() && IsFieldBlank(text[at])) ++at;
    return at;
}

// Calls `readValue(text, at)` for each place where "key", blanks, a colon and blanks end, leftmost first, until it
// gives a value. One pass over the text: a candidate's blanks and value hold no quotation mark, so the next
// candidate always begins after them, and no character is looked at more than a key's length of times.
template <typename Value, typename Reader>
std::optional<Value> FindField(std::wstring_view text, std::wstring_view key, Reader readValue) {
    std::wstring quoted;
    quoted.reserve(key.size() + 2);
    quoted.append(1, L'"').append(key).append(1, L'"');
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t found = text.find(quoted, from);
        if (found == std::wstring_view::npos) return std::nullopt;
        const std::size_t at = SkipBlanks(text, found + quoted.size());
        if (at < text.size() && text[at] == L':') {
            if (auto value = readValue(text, SkipBlanks(text, at + 1))) return value;
        }
        // The key's closing quotation mark may open the next candidate ("type"type"...), so go on right after
        // the opening one.
        from = found + 1;
    }
    return std::nullopt;
}

}  // namespace

std::wstring GetJsonString(const std::wstring& json, const std::wstring& key) {
    const auto value = FindField<std::wstring_view>(
        json, key, [](std::wstring_view text, std::size_t at) -> std::optional<std::wstring_view> {
            if (at >= text.size() || text[at] != L'"') return std::nullopt;
            const std::size_t end = text.find(L'"', at + 1);
            if (end == std::wstring_view::npos) return std::nullopt;
            return text.substr(at + 1, end - at - 1);
        });
    return value ? std::wstring(*value) : std::wstring();
}

std::int32_t GetJsonInt(const std::wstring& json, const std::wstring& key) {
    const auto value = FindField<std::int32_t>(
        json, key, [](std::wstring_view text, std::size_t at) -> std::optional<std::int32_t> {
            if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
            // All the digits belong to the number; past 2147483647 it reads as 0.
            std::int64_t number = 0;
            bool tooLarge = false;
            for (; at < text.size() && IsDigit(text[at]); ++at) {
                if (!tooLarge) number = number * 10 + (text[at] - L'0');
                if (number > INT32_MAX) tooLarge = true;
            }
            return tooLarge ? 0 : static_cast<std::int32_t>(number);
        });
    return value.value_or(0);
}
