/*
 * Implements the wake-up word on the Linux futex. Prepare counts a waiter and reads the word. Wait
 * sleeps in the kernel only while the word still equals what Prepare saw, then uncounts itself.
 * Wake bumps the word and makes the system call only when a waiter is counted. Wait always returns
 * false here.
 */
#include "platform/WakeSignal.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is a plain 32-bit integer");

// The futex call takes the address of a plain integer, and the static_assert above checks that the
// atomic has the same size.
uint32_t* WordAddress(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

WakeSignal::~WakeSignal() = default;

uint32_t WakeSignal::Prepare() {
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    return m_word.load(std::memory_order_seq_cst);
}

void WakeSignal::Cancel() { m_waiters.fetch_sub(1, std::memory_order_seq_cst); }

bool WakeSignal::Wait(uint32_t seen, std::chrono::steady_clock::time_point deadline, bool /*windowInput*/) {
    // The steady clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET takes as an absolute time.
    timespec until{};
    const timespec* timeout = nullptr;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        // For example, a deadline 5.25 s after the clock's epoch gives tv_sec 5 and tv_nsec
        // 250000000.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        until.tv_sec = static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &until;
    }
    if (m_word.load(std::memory_order_seq_cst) == seen) {
        syscall(SYS_futex, WordAddress(m_word), FUTEX_WAIT_BITSET_PRIVATE, seen, timeout, nullptr,
                FUTEX_BITSET_MATCH_ANY);
    }
    // Each Wait undoes its Prepare's count, as Cancel does.
    m_waiters.fetch_sub(1, std::memory_order_seq_cst);
    return false;
}

void WakeSignal::Wake() {
    m_word.fetch_add(1, std::memory_order_seq_cst);
    if (m_waiters.load(std::memory_order_seq_cst) != 0) {
        // INT_MAX wakes every thread sleeping on the word.
        syscall(SYS_futex, WordAddress(m_word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

}  // namespace platform
