#include "browser/child_processes_linux.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The parent of `pid` from /proc/<pid>/stat: the fourth field, counted after the command name's closing
// parenthesis (the name itself may hold blanks and parentheses). 0 when it cannot be read.
pid_t ParentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 4 >= text.size()) return 0;
    // ") S 1234 ...": the state, then the parent.
    const char state = text[nameEnd + 2];
    if (state == 'Z' || state == 'X') return 0;  // already ended, not yet reaped
    return static_cast<pid_t>(std::strtol(text.c_str() + nameEnd + 4, nullptr, 10));
}

}  // namespace

std::vector<pid_t> ListChildProcesses() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ParentOf(name) == self) children.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
    }
    closedir(proc);
    return children;
}
