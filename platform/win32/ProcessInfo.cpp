// The running executable's path and directory, from the system's module name.

#include "platform/ProcessInfo.h"

#include "platform/win32/WinPath.h"

#include <windows.h>

namespace platform {

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A result filling the whole buffer may be truncated, so the buffer doubles and the call
        // is repeated; 0 gives an empty string.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return win32::NarrowName(buffer.substr(0, n));
        buffer.resize(buffer.size() * 2);
    }
}

bool EnterExecutableDirectory() {
    const std::string path = ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return false;
    // The separator is kept: "C:\x.exe" gives "C:\", the drive's root; a path with no separator
    // fails.
    return SetCurrentDirectoryW(win32::WidePath(path.substr(0, slash + 1)).c_str()) != 0;
}

}  // namespace platform
