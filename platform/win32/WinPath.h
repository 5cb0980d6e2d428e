#pragma once
// The Windows backend's crossing between the system's narrow names and its wide calls, and
// its error translation. Internal to platform/win32.

#include <string>
#include <string_view>

namespace platform::win32 {

// Narrow code page 936 text as UTF-16, as it is (names that are not paths, arguments).
std::wstring WideText(std::string_view text);

// UTF-8 text (the user interface's) as UTF-16, and back.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(const std::wstring& text);

// A narrow path (code page 936, "\" or "/" as separator) as the wide calls take it: converted
// to UTF-16 first, and "/" turned into "\" afterwards, never byte by byte (a 936 character's
// second byte may be 0x5C).
std::wstring WidePath(const char* path);
inline std::wstring WidePath(const std::string& path) { return WidePath(path.c_str()); }

// A name or path the system gives in UTF-16, as narrow code page 936 text.
std::string NarrowName(const std::wstring& name);

// Sets errno from the thread's last Windows error code (the POSIX code of the same meaning:
// ENOENT, EEXIST, EACCES, ENOSPC, ENOTEMPTY, else EIO) and returns -1.
int FailWithLastError();

}  // namespace platform::win32
