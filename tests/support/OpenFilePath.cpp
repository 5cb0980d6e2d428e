#include "tests/support/OpenFilePath.h"

#include <unistd.h>

namespace testsupport {

// The process's descriptor links name the files they are open on.
std::string OpenFilePath(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace testsupport
