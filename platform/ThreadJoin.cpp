// Joining a thread and counting processors, with POSIX threads.

#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <thread>

namespace platform {

void Thread::Join() {
    if (!m_started) return;
    pthread_join(static_cast<pthread_t>(m_handle), nullptr);
    // Clearing m_started turns a later Join, including the destructor's, into a no-op.
    m_started = false;
    m_state->ended.store(true, std::memory_order_release);
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first, so a process limited to 2 of 8 processors gets 2; otherwise
    // the online count is used, and 1 if that is unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

}  // namespace platform
