// A process object's life (destruction, moves), the same on every system; starting, waiting
// and ending processes are the backends' (Process.cpp).

#include "platform/Process.h"

#include <utility>

namespace platform {

Process::~Process() { Close(); }

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Close();
        m_pid = std::exchange(other.m_pid, 0);
        m_child = other.m_child;
        m_ended = other.m_ended;
        m_haveCode = other.m_haveCode;
        m_terminated = other.m_terminated;
        m_exitCode = other.m_exitCode;
        m_terminateCode = other.m_terminateCode;
        m_pidfd = std::exchange(other.m_pidfd, -1);
    }
    return *this;
}

}  // namespace platform
