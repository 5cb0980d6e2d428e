// Files and directories through the wide Windows calls; narrow paths are code page 936 and
// reach the system through WidePath. Operations that change the disk go through the SysOps
// table, as on the other system, so the fault-injection tests run here too.

#include "platform/Files.h"

#include "platform/FileBytes.h"
#include "platform/SysOps.h"
#include "platform/win32/FileTime.h"
#include "platform/win32/WinPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

using win32::NarrowName;
using win32::WidePath;

// The system takes "\" and "/" alike; WidePath turns "/" into "\" after the text conversion.
std::string NativePath(const std::string& path) { return path; }

namespace {

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return !path.empty() && GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data);
}

bool IsDirectoryData(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool PathExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data);
}

bool IsDirectory(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && IsDirectoryData(data);
}

bool IsRegularFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && !IsDirectoryData(data);
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data) || IsDirectoryData(data)) return -1;
    return static_cast<int64_t>((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool IsReadOnly(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    return PathExists(path) && Ops().chmod(path.c_str(), readOnly ? 0444 : 0666) == 0;
}

bool SetNormalAttributes(const std::string& path) { return SetReadOnly(path, false); }

bool RemoveFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data) || IsDirectoryData(data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return false;
    }
    return Ops().unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    if (!PathExists(from) || PathExists(to)) return false;
    return Ops().rename(from.c_str(), to.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return Ops().rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (!Attributes(from, source) || IsDirectoryData(source)) return false;
    if (PathExists(to)) {
        if (failIfExists || IsDirectory(to) || IsReadOnly(to)) return false;
    }
    if (!CopyFileBytes(from, to)) return false;
    // The copy keeps the source's read-only attribute, the one permission Windows files have.
    const bool readOnly = (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return Ops().chmod(to.c_str(), readOnly ? 0444 : 0666) == 0;
}

// Windows has no permission bits to carry over and runs a program by its name: the file is
// only made writable, as the file it replaces becomes when its read-only attribute is cleared.
bool SetInstalledMode(const std::string& file, const std::string& /*destination*/) {
    return Ops().chmod(file.c_str(), 0666) == 0;
}

bool PathFitsLimits(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.size() >= MAX_PATH) return false;
    size_t start = 0;
    while (start <= wide.size()) {
        size_t slash = wide.find(L'\\', start);
        if (slash == std::wstring::npos) slash = wide.size();
        if (slash - start > 255) return false;
        start = slash + 1;
    }
    return true;
}

bool MakeDirectory(const std::string& path) {
    if (Ops().mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsDirectory(path);
}

bool RemoveEmptyDirectory(const std::string& path) { return Ops().rmdir(path.c_str()) == 0; }

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    std::wstring pattern = WidePath(path);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry entry;
        entry.name = NarrowName(name);
        // A link to a directory (a junction) is listed as what it is, not followed.
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// A probe file created exclusively and removed again.
bool CanWriteDirectory(const std::string& dir) {
    std::string probe = dir;
    if (!probe.empty() && probe.back() != '\\' && probe.back() != '/') probe += '\\';
    probe += ".write-probe-" + std::to_string(GetCurrentProcessId());
    const int fd = Ops().open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    Ops().close(fd);
    Ops().unlink(probe.c_str());
    return true;
}

bool FreeSpace(const std::string& path, uint64_t& bytes) { return Ops().freeSpace(path.c_str(), &bytes) == 0; }

std::string TempDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::string dir = (n > 0 && n <= MAX_PATH) ? NarrowName(std::wstring(buffer, n)) : ".\\";
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

// A directory below the user's own temporary directory, which other users cannot open; a
// new name is tried while one exists already.
bool MakePrivateTempDirectory(const std::string& prefix, std::string& path) {
    const std::string base = TempDirectory() + prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        char suffix[32];
        snprintf(suffix, sizeof suffix, "%08lx%04x", static_cast<unsigned long>(now.LowPart),
                 static_cast<unsigned>(GetCurrentProcessId() & 0xFFFF) ^ static_cast<unsigned>(attempt));
        const std::string candidate = base + suffix;
        if (Ops().mkdir(candidate.c_str(), 0700) == 0) {
            path = candidate + "\\";
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// A new directory takes the access of the one holding it: below the user's own folders
// (the profile, its temporary directory) only the user and the system may enter. What
// stands at the name must be a plain directory, not a file and not a link (a junction or a
// symbolic link to a directory).
bool MakePrivateDirectory(const std::string& path) {
    if (Ops().mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool FileModifiedTime(const std::string& path, int64_t& seconds) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data)) return false;
    seconds = win32::UnixSeconds(data.ftLastWriteTime);
    return true;
}

// The creating modes never follow a link: an exclusive create fails on any existing name, a
// link included, and the fresh modes remove what stands at the name first.
bool File::Open(const std::string& path, Mode mode) {
    Close();
    int flags = O_RDONLY;
    if (mode == Mode::CreateFresh) flags = O_WRONLY | O_CREAT | O_EXCL;
    if (mode == Mode::Append) flags = O_WRONLY | O_CREAT | O_APPEND;
    if (mode == Mode::CreateFreshReadWrite) flags = O_RDWR | O_CREAT | O_EXCL;
    if (mode == Mode::CreateNew) flags = O_WRONLY | O_CREAT | O_EXCL;
    if (mode == Mode::CreateFresh || mode == Mode::CreateFreshReadWrite) Ops().unlink(path.c_str());
    m_fd = Ops().open(path.c_str(), flags, mode == Mode::CreateNew ? 0600 : 0666);
    return m_fd >= 0;
}

}  // namespace platform
