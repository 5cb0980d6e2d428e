// The instance lock's system part: a byte-range lock (LockFileEx, through the call table's
// flock entry) on the lock file, which the system drops when the handle is closed or the
// process ends. Symbolic links need a privilege to make on Windows; the file is opened as
// any other.

#include "platform/InstanceLock.h"

#include "platform/SysOps.h"
#include "platform/win32/FileLock.h"

#include <fcntl.h>

namespace platform {

int InstanceLock::OpenLockFile(const std::string& path) { return Ops().open(path.c_str(), O_RDWR | O_CREAT, 0644); }

bool InstanceLock::TryLock() { return Ops().flock(m_fd, win32::kLockExclusive | win32::kLockNoWait) == 0; }

}  // namespace platform
