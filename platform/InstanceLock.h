#pragma once
// One process at a time for a lock file: a lock the operating system holds for the process
// and drops when the process ends in any way (killed included), so a crashed holder never
// leaves it taken. The file's first byte tells whether the holder keeps the lock ("0") or
// hands it over to the kind of process it starts next (a mark byte of the caller's choosing):
// a process of that kind that finds the lock held waits a bounded time for the holder to end;
// any other gives up at once.

#include <cstdint>
#include <string>

namespace platform {

enum class InstanceLockResult {
    Acquired,  // this process holds the lock
    Held,      // another process holds it (and is not handing it over, or did not in time)
    Failed,    // the lock file cannot be opened or locked
};

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on the file at path, created when missing (a symbolic link at the name
    // fails it, nothing is written through one), for a process of the kind self. When another
    // process holds it and marked a handover to self's kind, polls every pollMs until it is
    // free, up to handoverWaitMs; any other mark ends the wait at once. Acquired clears the
    // mark. self must not be '0'.
    InstanceLockResult Acquire(const std::string& path, char self, uint32_t handoverWaitMs, uint32_t pollMs);
    // Marks the held lock as handed over to a process of the kind successor: one started from
    // now on waits for it.
    bool MarkHandover(char successor);
    bool IsHeld() const { return m_fd >= 0; }
    // Drops the lock (also done by the destructor and by the end of the process).
    void Release();

private:
    // The system's part (one file per backend): opens the lock file, never through a link,
    // for reading and writing (-1 and errno on failure); takes the lock without waiting,
    // false with errno EWOULDBLOCK when another process holds it.
    static int OpenLockFile(const std::string& path);
    bool TryLock();
    bool HandoverMarkedFor(char self);
    int m_fd = -1;
};

// The process's own instance lock: taken at start-up, handed over by the process that starts
// its successor, dropped when the process ends.
InstanceLock& ProcessInstanceLock();

}  // namespace platform
