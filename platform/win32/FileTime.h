#pragma once
// The system's times as seconds since 1970. Internal to platform/win32.

#include <cstdint>
#include <windows.h>

namespace platform::win32 {

// A system time counts 100-nanosecond steps from 1601-01-01 UTC.
inline int64_t UnixSeconds(const FILETIME& time) {
    constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;
    const int64_t ticks = static_cast<int64_t>((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - kUnixEpochIn100ns) / 10000000;
}

}  // namespace platform::win32
