// The worker pool: tasks run on its threads, or on the waiting caller when no thread could
// be started; WaitFor makes a task's writes visible; Cancel and destruction drop what has
// not started.

#include "common/WorkerPool.h"
#include "tests/support/Faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Every task runs exactly once and its result is visible after WaitFor, whether the pool
// has threads of its own or none could be created (the caller then runs them itself).
TEST(WorkerPool, EveryTaskRunsOnceAndItsResultIsSeenAfterWaitFor) {
    for (const bool threadsFail : {false, true}) {
        SCOPED_TRACE(threadsFail ? "no thread created" : "threads");
        std::unique_ptr<testsupport::ScopedFault> fault;
        if (threadsFail) fault = std::make_unique<testsupport::ScopedFault>(testsupport::FaultOp::CreateThread, 1, EAGAIN, true);
        WorkerPool pool(3);
        EXPECT_EQ(pool.ThreadCount(), threadsFail ? 0u : 3u);
        constexpr size_t kTasks = 500;
        std::vector<uint64_t> squares(kTasks, 0);
        std::vector<std::atomic<int>> runs(kTasks);
        std::vector<uint64_t> numbers;
        for (size_t i = 0; i < kTasks; ++i) {
            numbers.push_back(pool.Submit([&, i] {
                squares[i] = i * i;
                ++runs[i];
            }));
        }
        for (size_t i = 0; i < kTasks; ++i) {
            EXPECT_EQ(numbers[i], i);
            pool.WaitFor(numbers[i]);
            EXPECT_EQ(squares[i], i * i);
        }
        for (auto& r : runs) EXPECT_EQ(r.load(), 1);
    }
}

// Tasks not yet started when the pool is cancelled or destroyed never run; a running one
// finishes before the destructor returns, so it may use the caller's storage to the end.
TEST(WorkerPool, CancelAndDestructionDropWhatHasNotStarted) {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<int> dropped{0};
    {
        WorkerPool pool(1);
        pool.Submit([&] {
            started = true;
            while (!release.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
        while (!started.load()) std::this_thread::yield();
        const uint64_t second = pool.Submit([&] { ++dropped; });
        pool.Cancel();
        pool.WaitFor(second);  // dropped: returns at once although the only thread is busy
        release = true;
    }
    EXPECT_TRUE(finished.load());
    {
        testsupport::ScopedFault fault(testsupport::FaultOp::CreateThread, 1, EAGAIN, true);
        WorkerPool pool(2);
        pool.Submit([&] { ++dropped; });
    }
    EXPECT_EQ(dropped.load(), 0);
}

}  // namespace
