/*
 * Keeps one process-wide Timings behind a mutex. Reads and replacements hand back whole copies, so
 * no reader ever sees a half-replaced set.
 */
#include "common/Timings.h"

#include <mutex>

namespace {

std::mutex g_mutex;
Timings g_timings;

}  // namespace

Timings GetTimings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_timings;
}

Timings SetTimings(const Timings& timings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Timings previous = g_timings;
    g_timings = timings;
    return previous;
}
