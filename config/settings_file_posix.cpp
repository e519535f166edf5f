#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/text.h"
#include <algorithm>
#include <cstdint>

#include "config/app_config.h"

std::optional<std::string> ReadRegularFile(const std::wstring& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever. A symbolic link to a
    // regular file is followed and reads like the file.
    const int file = open(Utf8FromWide(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info = {};
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= maxBytes) {
        // Read one byte past the limit, so a file that grew since fstat is refused too.
        std::string buffer(static_cast<std::size_t>(info.st_size) + 1, '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < buffer.size() && done <= maxBytes) {
            const ssize_t n = read(file, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            if (done == buffer.size() && done <= maxBytes) buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
        }
        if (!failed && done <= maxBytes) {
            buffer.resize(done);
            bytes = std::move(buffer);
        }
    }
    close(file);
    return bytes;
}
