#pragma once
// Time: the 32-bit millisecond tick count of a monotonic clock (it wraps after 49.7 days),
// sleeping, and the wall-clock time (local, and in seconds since 1970-01-01 UTC).

#include <cstdint>

namespace platform {

uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime GetLocalTime();

// Seconds since 1970-01-01 00:00 UTC by the system clock (which the user may have set wrong).
int64_t GetUnixTime();

}  // namespace platform
