/*
 * Reads the running executable's path from the /proc/self/exe link through Ops() and makes its
 * directory current.
 */
#include "platform/ProcessInfo.h"

#include "platform/SysOps.h"

#include <climits>

namespace platform {
std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t n = Ops().readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

bool EnterExecutableDirectory() {
    const std::string path = ExecutablePath();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    // For a path such as /prog the slash is at 0, so the root is entered, not an empty path.
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    return Ops().chdir(dir.c_str()) == 0;
}

}  // namespace platform
