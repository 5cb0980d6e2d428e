/*
 * Acquire opens the lock file and keeps retrying the non-blocking lock only while the holder's
 * first byte names this process's kind. Once it gets the lock, it writes "0" there so no one waits
 * on it. MarkHandover later writes a successor's kind into that byte.
 */
#include "platform/InstanceLock.h"

#include "platform/Clock.h"
#include "platform/SysOps.h"

#include <cerrno>

namespace platform {
namespace {

constexpr char kKept = '0';

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::HandoverMarkedFor(char self) {
    char mark = 0;
    return Ops().pread(m_fd, &mark, 1, 0) == 1 && mark == self;
}

InstanceLockResult InstanceLock::Acquire(const std::string& path, char self, uint32_t handoverWaitMs,
                                         uint32_t pollMs) {
    Release();
    m_fd = OpenLockFile(path);
    if (m_fd < 0) return InstanceLockResult::Failed;
    const uint32_t start = GetTickCount();
    for (;;) {
        if (TryLock()) {
            // Clearing the mark stops a process of the previously marked kind from waiting on this
            // holder.
            const bool cleared = Ops().pwrite(m_fd, &kKept, 1, 0) == 1;
            if (!cleared) {
                Release();
                return InstanceLockResult::Failed;
            }
            return InstanceLockResult::Acquired;
        }
        // Any error other than "held elsewhere" is Failed, not Held.
        if (errno != EWOULDBLOCK) {
            Release();
            return InstanceLockResult::Failed;
        }
        // Unsigned subtraction survives wrap of the tick count: start 0xFFFFFF00 and now 0x100
        // give 0x200.
        if (!HandoverMarkedFor(self) || GetTickCount() - start >= handoverWaitMs) {
            Release();
            return InstanceLockResult::Held;
        }
        Sleep(pollMs);
    }
}

bool InstanceLock::MarkHandover(char successor) { return m_fd >= 0 && Ops().pwrite(m_fd, &successor, 1, 0) == 1; }

InstanceLock& ProcessInstanceLock() {
    // Never deleted, so no destructor releases it during exit. The system drops the lock when the
    // process ends.
    static InstanceLock* lock = new InstanceLock;
    return *lock;
}

void InstanceLock::Release() {
    if (m_fd < 0) return;
    Ops().close(m_fd);
    m_fd = -1;
}

}  // namespace platform
