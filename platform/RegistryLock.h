#pragma once
// A lock over one use of the user's registry values, shared by every process of the user:
// a process that reads a value and writes it when missing holds it, so two processes doing
// so at once (two launchers of two game roots) end with one value, the second reading what
// the first wrote. The operating system drops it when its holder ends in any way.

#include <string>

namespace platform {

class RegistryLock {
public:
    // Waits for and takes the lock called name (a plain file name); without a registry root
    // the lock is not held and the caller goes on alone.
    explicit RegistryLock(const std::string& name);
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
