#include <windows.h>

#include <algorithm>

#include "config/app_config.h"

std::optional<std::string> ReadRegularFile(const std::wstring& path, std::size_t maxBytes) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all; a pipe or a device would, so the handle's
    // type is checked before anything is read from it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> bytes;
    BY_HANDLE_FILE_INFORMATION info = {};
    LARGE_INTEGER size = {};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= maxBytes) {
        bytes = ReadAtMost(static_cast<std::size_t>(size.QuadPart), maxBytes, [file](char* into, std::size_t room) {
            DWORD n = 0;
            const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(room, MAXDWORD));
            return ReadFile(file, into, asked, &n, nullptr) ? static_cast<std::ptrdiff_t>(n) : std::ptrdiff_t{-1};
        });
    }
    CloseHandle(file);
    return bytes;
}
