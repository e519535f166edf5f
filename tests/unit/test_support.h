// Small helpers shared by the unit tests: a scratch folder, whole-file reads, and the log as lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/shell_state.h"
#include "base/text.h"

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("kavri-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::wstring Wide(const std::wstring& name = L"") const { return (name.empty() ? path_ : path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// The messages of client.log, time stamps cut off ("y-m-d h:m:s message\r\n" gives "message").
inline std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    const std::string text = ReadBytes(std::filesystem::path(gShellState.logPath));
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const auto firstSpace = line.find(' ');
        const auto secondSpace = firstSpace == std::string::npos ? firstSpace : line.find(' ', firstSpace + 1);
        messages.push_back(secondSpace == std::string::npos ? line : line.substr(secondSpace + 1));
        start = end + 2;
    }
    return messages;
}

// Points the log at a fresh file in `folder`.
inline void LogInto(const ScratchFolder& folder) {
    std::error_code ignored;
    std::filesystem::remove(folder.path() / "client.log", ignored);
    gShellState.logPath = folder.Wide(L"client.log");
}
