#include <cstdlib>

#include "base/data_paths.h"
#include "base/text.h"

const wchar_t kPathSeparator = L'/';
bool IsPathSeparator(wchar_t c) { return c == L'/'; }

// The XDG data home: $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
std::optional<std::wstring> GetLocalAppDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return WideFromUtf8(dataHome);
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        if (auto wideHome = WideFromUtf8(home)) return JoinPath(*wideHome, L".local/share");
    }
    return std::nullopt;
}
