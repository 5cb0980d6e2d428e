// Directory flushes through a handle on the directory itself: the system writes the
// directory's entries out with FlushFileBuffers on a handle opened for writing. A file system
// that keeps no separate directory flush refuses it; there is nothing to do then. Renames are
// written through besides (the call table's rename).

#include "platform/DirectorySync.h"

#include "platform/win32/WinPath.h"

#include <windows.h>

namespace platform {
namespace {

bool SyncWideDirectory(const std::wstring& dir) {
    HANDLE handle = CreateFileW(dir.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool synced = FlushFileBuffers(handle) || GetLastError() == ERROR_ACCESS_DENIED ||
                        GetLastError() == ERROR_INVALID_FUNCTION || GetLastError() == ERROR_NOT_SUPPORTED;
    CloseHandle(handle);
    return synced;
}

}  // namespace

bool SyncDirectory(const std::string& dir) { return SyncWideDirectory(win32::WidePath(dir)); }

// The directory holding file, in the system's form: the name is split off after the
// conversion to UTF-16, so a code page 936 character whose second byte is "\" is never cut.
void DirectorySyncSet::NoteFile(const std::string& file) {
    const std::wstring wide = win32::WidePath(file);
    const size_t slash = wide.find_last_of(L'\\');
    m_dirs.insert(win32::NarrowName(slash == std::wstring::npos ? std::wstring(L".") : wide.substr(0, slash + 1)));
}

bool DirectorySyncSet::SyncAll() {
    bool ok = true;
    for (const std::string& dir : m_dirs) ok = SyncDirectory(dir) && ok;
    m_dirs.clear();
    return ok;
}

}  // namespace platform
