#include "platform/RegistryLock.h"

#include "platform/Registry.h"
#include "platform/SysOps.h"

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

RegistryLock::RegistryLock(const std::string& name) {
    const std::string root = RegistryRoot();
    if (root.empty()) return;
    // The lock lives beside the hives, so it is the user's, wherever the values are kept.
    RegistryKey hive;
    if (!hive.Create(RegistryHive::CurrentUser, "")) return;
    m_fd = Ops().open((root + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && Ops().flock(m_fd, LOCK_EX) != 0) {
        Ops().close(m_fd);
        m_fd = -1;
    }
}

RegistryLock::~RegistryLock() {
    if (m_fd >= 0) Ops().close(m_fd);
}

}  // namespace platform
