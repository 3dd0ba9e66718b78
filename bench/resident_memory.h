#pragma once
// The process's resident memory, for the benchmarks that report it.

#include <cstdlib>
#include <fstream>
#include <string>

// VmRSS of /proc/self/status in KiB; -1 when it cannot be read.
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}
