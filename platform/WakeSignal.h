#pragma once
// A wake-up word for one sleeping thread, on the kernel's futex: the thread that waits
// announces itself, re-checks its own condition and sleeps only if nothing happened since;
// a waker bumps the word and makes the wake-up system call only while someone is (about to
// be) asleep. So a wake-up costs nothing when the other side is busy, and a sleeper is woken
// exactly once, without polling.
//
// Use:
//   waiter:  uint32_t seen = s.Prepare();
//            if (condition already true) { s.Cancel(); ... } else s.Wait(seen, deadline);
//   waker:   make the condition true (under a lock or with a release store), then s.Wake().
// Data handed over must be published by the caller's own lock or atomics; the signal only
// decides when to sleep.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class WakeSignal {
public:
    WakeSignal() = default;
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Announces a coming wait and returns the word to pass to Wait.
    uint32_t Prepare();
    // Ends an announced wait without sleeping.
    void Cancel();
    // Sleeps until Wake is called after Prepare returned seen, or until deadline (steady
    // clock; time_point::max() for none). Spurious returns are possible: callers re-check.
    // With windowInput the sleep also ends when the system queues something for the calling
    // thread's own windows (Windows, whose windows' input arrives there), and the result is
    // true then; where window input reaches the loop through Wake (Linux), it is ignored.
    bool Wait(uint32_t seen, std::chrono::steady_clock::time_point deadline, bool windowInput = false);
    // Wakes the waiting thread, if any.
    void Wake();

private:
    std::atomic<uint32_t> m_word{0};
    std::atomic<uint32_t> m_waiters{0};
    // Windows: the event a waiter on its window input sleeps on beside the system's queue;
    // made by the first such wait, closed with the signal.
    std::atomic<void*> m_queueEvent{nullptr};
};

}  // namespace platform
