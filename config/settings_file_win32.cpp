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
        // Read one byte past the limit, so a file that grew since the size was taken is refused too.
        std::string buffer(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < buffer.size() && done <= maxBytes) {
            DWORD n = 0;
            if (!ReadFile(file, buffer.data() + done, static_cast<DWORD>(buffer.size() - done), &n, nullptr)) {
                failed = true;
                break;
            }
            if (n == 0) break;
            done += n;
            if (done == buffer.size() && done <= maxBytes) buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
        }
        if (!failed && done <= maxBytes) {
            buffer.resize(done);
            bytes = std::move(buffer);
        }
    }
    CloseHandle(file);
    return bytes;
}
