/*
 * Asks the shell for the folder and copies the answer into a string of its own.
 */
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include "base/data_paths.h"

const wchar_t kPathSeparator = L'\\';
bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::optional<std::wstring> GetLocalAppDataFolder() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    std::optional<std::wstring> path;
    if (SUCCEEDED(result) && folder) path = std::wstring(folder);
    // The buffer is the caller's to free even when the call failed; CoTaskMemFree accepts null.
    CoTaskMemFree(folder);
    return path;
}
