#pragma once
// What a Thread shares with the thread it started. Internal to platform/.

#include "platform/Thread.h"

#include <atomic>
#include <functional>

namespace platform {

struct Thread::State {
    std::function<void()> body;
    std::atomic<bool> ended{false};
};

}  // namespace platform
