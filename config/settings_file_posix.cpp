#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/text.h"
#include "config/app_config.h"

std::optional<std::string> ReadRegularFile(const std::wstring& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever. A symbolic link to a
    // regular file is followed and reads like the file.
    const int file = open(Utf8FromWide(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info = {};
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= maxBytes) {
        bytes = ReadAtMost(static_cast<std::size_t>(info.st_size), maxBytes, [file](char* into, std::size_t room) {
            ssize_t n;
            do {
                n = read(file, into, room);
            } while (n < 0 && errno == EINTR);
            return static_cast<std::ptrdiff_t>(n);
        });
    }
    close(file);
    return bytes;
}
