#pragma once
// A few threads that run tasks in the order they are queued, for work that one thread hands
// out ahead of itself and takes back in the same order: the size-and-CRC checks of a file
// list ahead of the loop that reports them, the chunks of an LZMA member ahead of the
// writer. The caller bounds how far ahead it queues, so memory stays bounded; results
// travel through the caller's own storage, written by the task and read after WaitFor.

#include "platform/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class WorkerPool {
public:
    // Starts `threads` threads (0: one per processor), so at most that many tasks run at
    // once. A thread that cannot be created is done without; when none could be, a caller
    // waiting for a task runs it itself, so the work finishes even with no thread at all.
    explicit WorkerPool(unsigned threads = 0);
    // Drops the tasks not yet started and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task and returns its number: 0, 1, 2, ... in queuing order.
    uint64_t Submit(std::function<void()> task);

    // Returns once task `number` (a number Submit returned) has run or was dropped; with no
    // thread of its own, runs the queued tasks up to it on the calling thread. Everything
    // the task wrote is visible to the caller afterwards.
    void WaitFor(uint64_t number);

    // Drops every task not yet started; they never run.
    void Cancel();

    // The number of threads running (0 when none could be created).
    unsigned ThreadCount() const { return static_cast<unsigned>(m_threads.size()); }

private:
    struct Task {
        uint64_t number = 0;
        std::function<void()> run;
    };

    void WorkerLoop();
    // Takes the oldest queued task, runs it with the mutex released, and marks it done.
    void RunOldestLocked(std::unique_lock<std::mutex>& lock);
    void MarkDoneLocked(uint64_t number);
    bool IsDoneLocked(uint64_t number) const;
    void DropQueuedLocked();

    std::mutex m_mutex;
    std::condition_variable m_taskQueued;
    std::condition_variable m_taskDone;
    std::deque<Task> m_queue;
    // Completion of tasks m_doneBase, m_doneBase + 1, ...; every task below m_doneBase is done.
    std::deque<bool> m_done;
    uint64_t m_doneBase = 0;
    uint64_t m_nextNumber = 0;
    bool m_stopping = false;
    std::vector<std::unique_ptr<platform::Thread>> m_threads;
};
