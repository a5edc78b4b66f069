/*
 * Reads the kernel's status file for this process and reports a debugger when its TracerPid field
 * is non-zero.
 */
#include "platform/Debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavex::Debugger {

bool IsPresent() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return false;
    bool traced = false;
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // strtol skips the blank after the colon.
            traced = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

} // namespace kavex::Debugger
