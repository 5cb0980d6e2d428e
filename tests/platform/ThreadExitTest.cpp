// A thread's exit work runs on the thread as it ends, once, newest first, with what it was
// given: a thread that owned windows ends its part that way (on Windows a thread_local
// destructor doing it ran on freed memory and corrupted the heap).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadExit.h"

namespace {

struct Trail {
    std::thread::id worker;
    std::vector<std::string> calls;
};

void Note(Trail* trail, const std::string& what) {
    trail->calls.push_back(what + (std::this_thread::get_id() == trail->worker ? " on the thread" : " elsewhere"));
}

TEST(ThreadExit, WorkRunsOnceAtTheThreadsEndNewestFirst) {
    for (int round = 0; round < 50; ++round) {
        Trail trail;
        std::thread worker([&trail] {
            trail.worker = std::this_thread::get_id();
            platform::CallAtThreadExit([](void* t) { Note(static_cast<Trail*>(t), "first"); }, &trail);
            platform::CallAtThreadExit([](void* t) { Note(static_cast<Trail*>(t), "second"); }, &trail);
            EXPECT_TRUE(trail.calls.empty());
        });
        worker.join();
        ASSERT_EQ(trail.calls, (std::vector<std::string>{"second on the thread", "first on the thread"}));
    }
}

}  // namespace
