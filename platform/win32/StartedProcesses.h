#pragma once
// Processes the spawn entry started, kept by id with their process handle until a Process
// object takes the handle over: a process's exit code is only known through a handle held
// before it ends. Internal to platform/win32.

#include <windows.h>

namespace platform::win32 {

void KeepStartedProcess(DWORD pid, HANDLE process);
// The handle kept for pid (the caller closes it), or null when none is kept.
HANDLE TakeStartedProcess(DWORD pid);

}  // namespace platform::win32
