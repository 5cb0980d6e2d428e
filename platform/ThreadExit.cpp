// A thread's exit work through a thread_local object's destructor.

#include "platform/ThreadExit.h"

#include <utility>
#include <vector>

namespace platform {
namespace {

struct ExitWork {
    std::vector<std::pair<void (*)(void*), void*>> calls;
    ~ExitWork() {
        while (!calls.empty()) {
            const auto call = calls.back();
            calls.pop_back();
            call.first(call.second);
        }
    }
};

thread_local ExitWork t_exitWork;

}  // namespace

void CallAtThreadExit(void (*fn)(void*), void* arg) { t_exitWork.calls.emplace_back(fn, arg); }

}  // namespace platform
