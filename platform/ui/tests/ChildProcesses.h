// This program's child processes as the system tells of them: which live, and the processor time
// each has spent (the web view's layout processes, in its tests and its benchmark).
#pragma once

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

// The processes this one started that still live (one ended and not yet reaped is left out); with
// `program`, only those that run it (the system keeps the first fifteen letters of its name).
inline std::vector<pid_t> childProcesses(std::string_view program = {}) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold anything, so the rest is read after its last ')'.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const std::string_view name = std::string_view(line).substr(open + 1, close - open - 1);
        char* rest = nullptr;
        const char state = line.size() > close + 2 ? line[close + 2] : 0;
        const long parent = line.size() > close + 3 ? std::strtol(line.c_str() + close + 3, &rest, 10) : 0;
        if (parent == getpid() && state != 'Z' && (program.empty() || program.substr(0, 15) == name))
            children.push_back(pid);
    }
    if (proc) closedir(proc);
    return children;
}

// The processor time a process of this program's has spent, in seconds; -1 once it is gone.
inline double processorSeconds(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace ui::testing
