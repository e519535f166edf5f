#include <windows.h>

#include "config/app_config.h"

std::wstring GetExeDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    const auto last = folder.find_last_of(L"\\/");
    if (last == std::wstring::npos) return {};
    auto end = folder.find_last_not_of(L"\\/", last);
    // A root folder ("C:\") keeps its own separator.
    if (end == std::wstring::npos || folder[end] == L':') return folder.substr(0, last + 1);
    return folder.substr(0, end + 1);
}
