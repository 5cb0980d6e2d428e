// Time from the system itself: its 32-bit millisecond tick count (it wraps after 49.7 days),
// its sleep, its local time and its clock in seconds since 1970.

#include "platform/Clock.h"

#include <windows.h>

namespace platform {

uint32_t GetTickCount() { return ::GetTickCount(); }

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

LocalTime GetLocalTime() {
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// The system time counts 100-nanosecond steps from 1601-01-01 UTC.
int64_t GetUnixTime() {
    constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    const int64_t ticks = static_cast<int64_t>((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return (ticks - kUnixEpochIn100ns) / 10000000;
}

}  // namespace platform
