// Joining a thread (its handle comes from the system table's createThread) and counting the
// processors this process may run on.

#include "platform/Thread.h"

#include <windows.h>

namespace platform {

void Thread::Join() {
    if (!m_started) return;
    HANDLE thread = reinterpret_cast<HANDLE>(m_handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    m_started = false;
    m_state->ended.store(true, std::memory_order_release);
}

unsigned ProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++count;
    }
    return count > 0 ? count : 1;
}

}  // namespace platform
