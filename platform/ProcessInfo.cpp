#include "platform/ProcessInfo.h"

#include "platform/SysOps.h"

#include <climits>

namespace platform {
namespace {
std::string g_commandLine;
}

void SetCommandLine(int argc, const char* const* argv) {
    g_commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0) g_commandLine += ' ';
        g_commandLine += argv[i];
    }
}

const std::string& ProgramCommandLine() { return g_commandLine; }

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
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    return Ops().chdir(dir.c_str()) == 0;
}

}  // namespace platform
