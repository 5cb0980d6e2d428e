// A thread's exit work through a fiber-local slot's callback, which the system runs as the
// thread exits. Not a thread_local object's destructor: the compiler's runtime keeps
// thread_local objects in blocks of its own and releases those blocks at thread exit in no
// fixed order with the destructors, so a destructor may run on freed memory (a thread that
// had owned windows corrupted the heap that way).

#include "platform/ThreadExit.h"

#include <windows.h>

#include <mutex>

namespace platform {
namespace {

struct ExitCall {
    void (*fn)(void*);
    void* arg;
    ExitCall* next;  // registered before this one
};

void WINAPI RunExitCalls(void* value) {
    for (auto* call = static_cast<ExitCall*>(value); call != nullptr;) {
        ExitCall* next = call->next;
        call->fn(call->arg);
        delete call;
        call = next;
    }
}

DWORD Slot() {
    static DWORD slot = FlsAlloc(RunExitCalls);
    return slot;
}

}  // namespace

void CallAtThreadExit(void (*fn)(void*), void* arg) {
    const DWORD slot = Slot();
    if (slot == FLS_OUT_OF_INDEXES) return;
    auto* call = new ExitCall{fn, arg, static_cast<ExitCall*>(FlsGetValue(slot))};
    FlsSetValue(slot, call);
}

}  // namespace platform
