/*
 * Turns a C runtime descriptor into the final normalized path of its Windows handle, in UTF-8 with
 * "/" separators; an empty string means a step failed.
 */
#include "tests/support/OpenFilePath.h"

#include <algorithm>
#include <io.h>
#include <windows.h>

namespace testsupport {

// The system's final name of the descriptor's handle, as UTF-8 with "/" separators.
std::string OpenFilePath(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return {};
    wchar_t wide[4096];
    const DWORD length = GetFinalPathNameByHandleW(handle, wide, DWORD(std::size(wide)), FILE_NAME_NORMALIZED);
    // A result not below the buffer size is the space the path would need, so the path did not
    // fit.
    if (length == 0 || length >= std::size(wide)) return {};
    char narrow[4 * 4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(length), narrow, int(sizeof narrow), nullptr, nullptr);
    std::string path(narrow, n > 0 ? static_cast<size_t>(n) : 0);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace testsupport
