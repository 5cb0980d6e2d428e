#pragma once
// Work a thread leaves for its own end: fn(arg) runs on the thread as it exits, once. The
// work may not use the thread's thread_local objects: where the runtime keeps them in memory
// of its own (Windows), it may have released them by then. Keep what the work needs in arg.

namespace platform {

// Registers fn(arg) for the calling thread's exit; each call adds one more, run in the
// reverse order of registration.
void CallAtThreadExit(void (*fn)(void*), void* arg);

}  // namespace platform
