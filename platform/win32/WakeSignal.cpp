// The wake-up word on the system's address waits (WaitOnAddress), the counterpart of the
// futex on the other system. A thread that shows windows sleeps instead in
// MsgWaitForMultipleObjectsEx on an event of the signal, so the input of its windows wakes
// it as well as Wake does.

#include "platform/WakeSignal.h"

#include <windows.h>

namespace platform {
namespace {

DWORD TimeoutMs(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

}  // namespace

WakeSignal::~WakeSignal() {
    if (void* event = m_queueEvent.load(std::memory_order_seq_cst)) CloseHandle(event);
}

uint32_t WakeSignal::Prepare() {
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    return m_word.load(std::memory_order_seq_cst);
}

void WakeSignal::Cancel() { m_waiters.fetch_sub(1, std::memory_order_seq_cst); }

bool WakeSignal::Wait(uint32_t seen, std::chrono::steady_clock::time_point deadline, bool windowInput) {
    const DWORD timeoutMs = TimeoutMs(deadline);
    bool input = false;
    if (!windowInput) {
        if (m_word.load(std::memory_order_seq_cst) == seen) {
            WaitOnAddress(&m_word, &seen, sizeof seen, timeoutMs);
        }
    } else {
        // One waiting thread per signal: the first wait of this kind makes the event, and
        // every Wake from then on also sets it. A Wake that came before the event was
        // published changed the word, which is looked at again after publishing.
        HANDLE event = m_queueEvent.load(std::memory_order_seq_cst);
        if (!event) {
            event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            m_queueEvent.store(event, std::memory_order_seq_cst);
        }
        if (m_word.load(std::memory_order_seq_cst) == seen) {
            if (event) {
                // Input already waiting counts too: the loop's pump drains the queue each time.
                input = MsgWaitForMultipleObjectsEx(1, &event, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
                        WAIT_OBJECT_0 + 1;
            } else {
                WaitOnAddress(&m_word, &seen, sizeof seen, timeoutMs);
            }
        }
    }
    m_waiters.fetch_sub(1, std::memory_order_seq_cst);
    return input;
}

void WakeSignal::Wake() {
    m_word.fetch_add(1, std::memory_order_seq_cst);
    if (m_waiters.load(std::memory_order_seq_cst) != 0) {
        WakeByAddressAll(&m_word);
        if (void* event = m_queueEvent.load(std::memory_order_seq_cst)) SetEvent(event);
    }
}

}  // namespace platform
