/*
 * Runs queued tasks on pool threads in queuing order and tracks which task numbers have finished.
 * Submit, WaitFor and the worker threads share one mutex, the task queue and a sliding window of
 * done flags that starts at m_doneBase. Each worker takes the oldest task, runs it with the mutex
 * released, marks its number done and wakes every waiter. WaitFor sleeps until its number is
 * marked, or runs tasks itself when the pool has no thread. Cancel and the destructor mark queued
 * tasks done without running them, so their waiters still return.
 */
#include "common/WorkerPool.h"

#include <utility>

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = platform::ProcessorCount();
    for (unsigned i = 0; i < threads; ++i) {
        auto thread = std::make_unique<platform::Thread>();
        // A failed start ends thread creation, so the pool may hold fewer threads than asked, or
        // none.
        if (!thread->Start([this] { WorkerLoop(); })) break;
        m_threads.push_back(std::move(thread));
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Emptying the queue lets each worker return after its current task instead of running the
        // backlog.
        DropQueuedLocked();
    }
    m_taskQueued.notify_all();
    for (auto& thread : m_threads) thread->Join();
}

uint64_t WorkerPool::Submit(std::function<void()> task) {
    uint64_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = m_nextNumber++;
        // Numbers are consecutive, so this flag lands at index number - m_doneBase.
        m_done.push_back(false);
        m_queue.push_back(Task{number, std::move(task)});
    }
    m_taskQueued.notify_one();
    return number;
}

void WorkerPool::WaitFor(uint64_t number) {
    std::unique_lock lock(m_mutex);
    while (!IsDoneLocked(number)) {
        // Only without threads: runs the oldest task until ours is done; waiting for 2 with 0, 1,
        // 2 queued runs all three in order.
        if (m_threads.empty() && !m_queue.empty() && m_queue.front().number <= number) {
            RunOldestLocked(lock);
        } else {
            m_taskDone.wait(lock);
        }
    }
}

void WorkerPool::Cancel() {
    {
        std::lock_guard lock(m_mutex);
        DropQueuedLocked();
    }
    m_taskDone.notify_all();
}

void WorkerPool::WorkerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_taskQueued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping
        RunOldestLocked(lock);
    }
}

void WorkerPool::RunOldestLocked(std::unique_lock<std::mutex>& lock) {
    Task task = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    task.run();
    task.run = nullptr;  // whatever the task holds goes before it counts as done
    lock.lock();
    MarkDoneLocked(task.number);
    m_taskDone.notify_all();
}

void WorkerPool::MarkDoneLocked(uint64_t number) {
    // Trims the finished prefix: base 3 with flags [false, true], marking 3 pops both, and the
    // base becomes 5.
    m_done[number - m_doneBase] = true;
    while (!m_done.empty() && m_done.front()) {
        m_done.pop_front();
        ++m_doneBase;
    }
}

bool WorkerPool::IsDoneLocked(uint64_t number) const {
    if (number < m_doneBase) return true;
    const uint64_t at = number - m_doneBase;
    // A number not yet submitted lies past the window and reads as not done.
    return at >= m_done.size() ? false : m_done[at];
}

void WorkerPool::DropQueuedLocked() {
    for (const Task& task : m_queue) MarkDoneLocked(task.number);
    m_queue.clear();
}
