/*
 * Converts between the narrow text the rest of the platform uses and the UTF-16 the wide Windows
 * calls take, and turns the thread's last system error into an errno, so each system call keeps
 * the POSIX convention of -1 and errno.
 */
#include "platform/win32/WinPath.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace platform::win32 {

std::wstring WideText(std::string_view text) {
    const std::u16string wide = AnsiToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::wstring WideFromUtf8(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string Utf8FromWide(const std::wstring& text) { return Utf16ToUtf8(std::u16string(text.begin(), text.end())); }

// Decodes as WideText does, then turns every forward slash into a backslash, so "dir/file" becomes
// L"dir\\file".
std::wstring WidePath(const char* path) {
    std::wstring out = WideText(path);
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

std::string NarrowName(const std::wstring& name) {
    return Utf16ToAnsi(std::u16string(name.begin(), name.end()));
}

// Reads GetLastError, so it must run before any other call that could overwrite that value. Codes
// not listed become EIO.
int FailWithLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            errno = ENOENT;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_DIR_NOT_EMPTY:
            errno = ENOTEMPTY;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            errno = ENOMEM;
            break;
        default:
            errno = EIO;
            break;
    }
    return -1;
}

}  // namespace platform::win32
