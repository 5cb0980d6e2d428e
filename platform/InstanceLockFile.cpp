// The instance lock's system part: an advisory lock (flock) on the lock file, through the
// call table so tests can make it fail.

#include "platform/InstanceLock.h"

#include "platform/Files.h"
#include "platform/SysOps.h"

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

int InstanceLock::OpenLockFile(const std::string& path) {
    return Ops().open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
}

bool InstanceLock::TryLock() { return Ops().flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace platform
