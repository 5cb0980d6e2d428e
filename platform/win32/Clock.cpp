// Time from the system itself: its 32-bit millisecond tick count (it wraps after 49.7 days),
// its sleep, its local time and its clock in seconds since 1970.

#include "platform/Clock.h"

#include "platform/win32/FileTime.h"

#include <windows.h>

namespace platform {

uint32_t GetTickCount() { return ::GetTickCount(); }

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

LocalTime GetLocalTime() {
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

int64_t GetUnixTime() {
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    return win32::UnixSeconds(now);
}

}  // namespace platform
