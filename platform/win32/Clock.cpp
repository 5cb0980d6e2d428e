// Time from the system itself: its 32-bit millisecond tick count (it wraps after 49.7 days),
// its sleep and its local time.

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

}  // namespace platform
