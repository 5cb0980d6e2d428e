// The wake-up word on the system's address waits (WaitOnAddress), the counterpart of the
// futex on the other system.

#include "platform/WakeSignal.h"

#include <windows.h>

namespace platform {

uint32_t WakeSignal::Prepare() {
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    return m_word.load(std::memory_order_seq_cst);
}

void WakeSignal::Cancel() { m_waiters.fetch_sub(1, std::memory_order_seq_cst); }

void WakeSignal::Wait(uint32_t seen, std::chrono::steady_clock::time_point deadline) {
    DWORD timeoutMs = INFINITE;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        timeoutMs = left <= 0 ? 0 : left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
    }
    if (m_word.load(std::memory_order_seq_cst) == seen) {
        WaitOnAddress(&m_word, &seen, sizeof seen, timeoutMs);
    }
    m_waiters.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeSignal::Wake() {
    m_word.fetch_add(1, std::memory_order_seq_cst);
    if (m_waiters.load(std::memory_order_seq_cst) != 0) WakeByAddressAll(&m_word);
}

}  // namespace platform
