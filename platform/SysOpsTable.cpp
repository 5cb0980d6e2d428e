// The table in force and its replacement by tests, the same on every system; each backend's
// SysOps.cpp gives the real table.

#include "platform/SysOps.h"

#include <atomic>

namespace platform {
namespace {

// Null until a test replaces the table: the real one is in force.
std::atomic<const SysOps*> g_current{nullptr};
SysOps g_replaced;

}  // namespace

const SysOps& Ops() {
    const SysOps* current = g_current.load(std::memory_order_acquire);
    return current != nullptr ? *current : RealSysOps();
}

SysOps ReplaceSysOps(const SysOps& ops) {
    SysOps previous = Ops();
    g_replaced = ops;
    g_current.store(&g_replaced, std::memory_order_release);
    return previous;
}

}  // namespace platform
