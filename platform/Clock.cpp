/*
 * Implements the platform clock over the standard library: ticks from steady_clock, sleeping via
 * this_thread, and wall time from std::time.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

uint32_t GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps only the low 32 bits of the millisecond count, so it wraps modulo 2^32.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LocalTime GetLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, so both are shifted to calendar numbers.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t GetUnixTime() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace platform
