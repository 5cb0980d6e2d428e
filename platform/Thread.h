#pragma once
// Threads, manual-reset events and the tick count.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A joinable thread. Start fails (false) when the system cannot create one.
class Thread {
public:
    Thread() = default;
    ~Thread();  // joins a thread still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(std::function<void()> body);
    // Zero-timeout test: true when the thread was never started or its body has returned.
    bool HasEnded() const;
    // Waits for the body to return (no-op when not started).
    void Join();
    bool Joinable() const { return m_started; }

    // Shared with the running thread: its body, and whether the body has returned.
    struct State {
        std::function<void()> body;
        std::atomic<bool> ended{false};
    };

private:
    std::shared_ptr<State> m_state;
    uintptr_t m_handle = 0;
    bool m_started = false;
};

// The number of processors this process may run on (at least 1).
unsigned ProcessorCount();

// An event that stays signalled until reset.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : m_signalled(signalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until signalled or timeoutMs passed; true when signalled.
    bool Wait(uint32_t timeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_signalled;
};

}  // namespace platform
