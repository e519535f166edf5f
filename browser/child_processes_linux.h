// The processes this program started and that still run: under Linux, WebKit's web and network processes are
// children of the program itself.
#pragma once

#include <sys/types.h>

#include <vector>

std::vector<pid_t> ListChildProcesses();
