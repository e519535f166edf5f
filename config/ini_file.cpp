/*
 * Turns a settings file into a flat key map. ReadIniFile gets the bytes through ReadRegularFile
 * under the size limit and hands them to ParseIniText, which decodes them, then splits and trims
 * line by line. ReadAtMost is a bounded read loop apart from the parser; its caller supplies the
 * actual reading.
 */
#include <algorithm>

#include "base/text.h"
#include "config/app_config.h"

std::wstring TrimWhitespace(const std::wstring& text) {
    constexpr wchar_t kBlanks[] = L" \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

IniKeys ParseIniText(const std::string& bytes) {
    std::string_view view(bytes);
    // Left in place, a byte order mark would stick to the first line, and a [Section] there would
    // go unrecognised.
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    const auto text = WideFromUtf8(view);
    if (!text || text->empty()) return {};

    IniKeys keys;
    std::wstring section;
    std::size_t start = 0;
    while (start <= text->size()) {
        auto end = text->find(L'\n', start);
        if (end == std::wstring::npos) end = text->size();
        const std::wstring line = TrimWhitespace(text->substr(start, end - start));
        start = end + 1;

        if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
        if (line.front() == L'[' && line.back() == L']') {
            section = TrimWhitespace(line.substr(1, line.size() - 2));
            continue;
        }
        const auto equals = line.find(L'=');
        if (equals == std::wstring::npos) continue;
        // Only the first '=' splits, so Url=a?b=c keeps a?b=c. A repeated key takes the last
        // value, and a key before any section starts with a dot.
        keys[section + L"." + TrimWhitespace(line.substr(0, equals))] = TrimWhitespace(line.substr(equals + 1));
    }
    return keys;
}

IniKeys ReadIniFile(const std::wstring& path) {
    // Start-up goes on with the defaults whatever happens here, so nothing is let out (not even running short of
    // memory).
    try {
        const auto bytes = ReadRegularFile(path, kMaxConfigBytes);
        return bytes ? ParseIniText(*bytes) : IniKeys();
    } catch (...) {
        return {};
    }
}

std::optional<std::string> ReadAtMost(std::size_t expectedBytes, std::size_t maxBytes,
                                      const std::function<std::ptrdiff_t(char*, std::size_t)>& readSome) {
    if (expectedBytes > maxBytes) return std::nullopt;
    // Read one byte past the limit, so a file that grew since its size was taken is refused too.
    std::string buffer(expectedBytes + 1, '\0');
    std::size_t done = 0;
    while (done < buffer.size() && done <= maxBytes) {
        const std::ptrdiff_t n = readSome(buffer.data() + done, buffer.size() - done);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        // A full buffer may mean more is to come, so it grows. With expectedBytes 0 and maxBytes 3
        // the sizes run 1, 2, 4; a fourth byte read then means refusal.
        if (done == buffer.size() && done <= maxBytes) buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
    }
    if (done > maxBytes) return std::nullopt;
    buffer.resize(done);
    return buffer;
}
