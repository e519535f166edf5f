#include <windows.h>

#include "config/app_config.h"

namespace {

// The exe's full path. The manifest declares long paths, so it may be longer than MAX_PATH: a path that fills the
// buffer was cut short, and the buffer grows until the whole path fits (up to the longest path Windows has).
std::wstring ExePath() {
    constexpr DWORD kLongestPath = 32768;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) return {};
        if (length < size) {
            path.resize(length);
            return path;
        }
        if (size >= kLongestPath) return {};
        path.resize(static_cast<std::size_t>(size) * 2);
    }
}

}  // namespace

std::wstring GetExeDirectory() {
    std::wstring folder = ExePath();
    const auto last = folder.find_last_of(L"\\/");
    if (last == std::wstring::npos) return {};
    auto end = folder.find_last_not_of(L"\\/", last);
    // A root folder ("C:\") keeps its own separator.
    if (end == std::wstring::npos || folder[end] == L':') return folder.substr(0, last + 1);
    return folder.substr(0, end + 1);
}
