#include "platform/DirectorySync.h"

#include "platform/Files.h"
#include "platform/SysOps.h"

#include <cerrno>
#include <fcntl.h>

namespace platform {

bool SyncDirectory(const std::string& dir) {
    const int fd = Ops().open(NativePath(dir).c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return false;
    // A file system that keeps no separate directory flush refuses the call: nothing to do.
    const bool synced = Ops().fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    return Ops().close(fd) == 0 && synced;
}

std::string ParentDirectory(const std::string& file) {
    const std::string native = NativePath(file);
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

void DirectorySyncSet::NoteFile(const std::string& file) { m_dirs.insert(ParentDirectory(file)); }

bool DirectorySyncSet::SyncAll() {
    bool ok = true;
    for (const std::string& dir : m_dirs) ok = SyncDirectory(dir) && ok;
    m_dirs.clear();
    return ok;
}

}  // namespace platform
