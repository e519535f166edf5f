/*
 * Derives the running executable's folder from the /proc/self/exe link; a failed step gives an
 * empty string.
 */
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "config/app_config.h"

std::wstring GetExeDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::string path = exe.string();
    const auto last = path.find_last_of('/');
    if (last == std::string::npos) return {};
    // For /game nothing but slashes precedes the name, so the folder is "/" itself.
    const auto end = path.find_last_not_of('/', last);
    const std::string folder = end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
    return WideFromUtf8(folder).value_or(std::wstring());
}
