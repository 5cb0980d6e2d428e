// The lock over a use of the user's registry values: a byte-range lock (through the call
// table's flock entry) on a lock file in the user's own temporary directory, which every
// process of the user finds and the system drops when its holder ends.

#include "platform/RegistryLock.h"

#include "platform/Files.h"
#include "platform/SysOps.h"
#include "platform/win32/FileLock.h"

#include <fcntl.h>

namespace platform {

RegistryLock::RegistryLock(const std::string& name) {
    m_fd = Ops().open((TempDirectory() + name + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (m_fd >= 0 && Ops().flock(m_fd, win32::kLockExclusive) != 0) {
        Ops().close(m_fd);
        m_fd = -1;
    }
}

RegistryLock::~RegistryLock() {
    if (m_fd >= 0) Ops().close(m_fd);
}

}  // namespace platform
