#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/text.h"
#include "log/log.h"

LocalTime ReadLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void AppendToFile(const std::wstring& path, const std::string& bytes) {
    try {
        // O_NONBLOCK: a FIFO in the log's place fails to open without a reader instead of waiting for one. A FIFO
        // with a reader, a device or a socket opens, and is left alone: only a regular file is appended to.
        const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const int file = open(Utf8FromWide(path).c_str(), flags, 0644);
        if (file < 0) return;
        struct stat info = {};
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;  // disk full and the like: the rest of the line is dropped
                done += static_cast<std::size_t>(n);
            }
        }
        close(file);
    } catch (...) {
        // Logging never stops the program: a path that cannot even be converted writes nothing.
    }
}

std::optional<std::uint64_t> RegularFileSize(const std::wstring& path) {
    try {
        struct stat info = {};
        if (stat(Utf8FromWide(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    } catch (...) {
        return std::nullopt;
    }
}

bool MoveFileOver(const std::wstring& from, const std::wstring& to) {
    try {
        return std::rename(Utf8FromWide(from).c_str(), Utf8FromWide(to).c_str()) == 0;
    } catch (...) {
        return false;
    }
}
