#include "platform/DirectorySync.h"

#include "platform/Files.h"
#include "platform/SysOps.h"

#include <cerrno>
#include <fcntl.h>

namespace platform {
namespace {

// Flushes the directory at native, a path already in the system's form.
bool SyncNativeDirectory(const std::string& native) {
    const int fd = Ops().open(native.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return false;
    // A file system that keeps no separate directory flush refuses the call: nothing to do.
    const bool synced = Ops().fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    return Ops().close(fd) == 0 && synced;
}

// The directory holding file, in the system's form: the file's name is split off after the
// conversion, so a code page 936 character whose second byte is "\" is never cut.
std::string NativeParentDirectory(const std::string& file) {
    const std::string native = NativePath(file);
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

}  // namespace

bool SyncDirectory(const std::string& dir) { return SyncNativeDirectory(NativePath(dir)); }

void DirectorySyncSet::NoteFile(const std::string& file) { m_dirs.insert(NativeParentDirectory(file)); }

bool DirectorySyncSet::SyncAll() {
    bool ok = true;
    for (const std::string& dir : m_dirs) ok = SyncNativeDirectory(dir) && ok;
    m_dirs.clear();
    return ok;
}

}  // namespace platform
