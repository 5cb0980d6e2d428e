// The hardware sources in force and their replacement by tests, the same on every system;
// each backend's HardwareInfo.cpp gives the real sources.

#include "platform/HardwareInfo.h"

#include <atomic>

namespace platform {
namespace {

// Null until a test replaces the sources: the real ones are in force.
std::atomic<const HardwareSources*> g_current{nullptr};
HardwareSources g_replaced;

}  // namespace

const HardwareSources& Hardware() {
    const HardwareSources* current = g_current.load(std::memory_order_acquire);
    return current != nullptr ? *current : RealHardwareSources();
}

HardwareSources ReplaceHardwareSources(const HardwareSources& sources) {
    HardwareSources previous = Hardware();
    g_replaced = sources;
    g_current.store(&g_replaced, std::memory_order_release);
    return previous;
}

}  // namespace platform
