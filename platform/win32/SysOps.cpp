// The operating system's own operations, through the wide Windows calls. Each entry keeps
// the POSIX convention of its namesake (-1 or false, and errno), so the table is the same
// on both systems and the fault-injection tests run here too. Files are opened so that
// other handles may read, write, rename and delete them meanwhile, as on the other system;
// file descriptors are the C runtime's, over the system's handles.

#include "platform/SysOps.h"

#include "platform/win32/FileLock.h"
#include "platform/win32/FileTime.h"
#include "platform/win32/StartedProcesses.h"
#include "platform/win32/WinPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <map>
#include <mutex>
#include <process.h>
#include <sys/stat.h>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

using win32::FailWithLastError;
using win32::WidePath;

HANDLE OsHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int RealOpen(const char* path, int flags, mode_t /*mode*/) {
    DWORD access = GENERIC_READ;
    if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
    if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = (flags & O_TRUNC) ? TRUNCATE_EXISTING : OPEN_EXISTING;
    if (flags & O_CREAT) {
        disposition = (flags & O_EXCL) ? CREATE_NEW : (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    HANDLE h = CreateFileW(WidePath(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FailWithLastError();
    int crtFlags = _O_BINARY | _O_NOINHERIT;
    if (flags & O_APPEND) crtFlags |= _O_APPEND;
    if ((flags & O_ACCMODE) == O_RDONLY) crtFlags |= _O_RDONLY;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

unsigned ClampCount(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<unsigned>(n); }

ssize_t RealRead(int fd, void* buf, size_t n) { return _read(fd, buf, ClampCount(n)); }

ssize_t RealWrite(int fd, const void* buf, size_t n) { return _write(fd, buf, ClampCount(n)); }

// A handle opened for reading cannot flush the file, as it can on the other system: a second
// handle to the same file, opened for writing, does it then.
int RealFsync(int fd) {
    HANDLE file = OsHandle(fd);
    if (FlushFileBuffers(file)) return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED) return FailWithLastError();
    HANDLE writable = ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writable == INVALID_HANDLE_VALUE) return FailWithLastError();
    const int rc = FlushFileBuffers(writable) ? 0 : FailWithLastError();
    CloseHandle(writable);
    return rc;
}

int RealClose(int fd) { return _close(fd); }

// FileRenameInfoEx, which the compiler's headers declare only for a misspelled version.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames from over an existing to with POSIX semantics (Windows 10 1809 and later): the
// replaced file may still be open elsewhere, when its handles share deletion.
bool RenameOverOpenFile(const std::wstring& from, const std::wstring& to) {
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(to.c_str(), DWORD(std::size(full)), full, nullptr);
    if (length == 0 || length >= std::size(full)) return false;
    HANDLE source = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = length * sizeof(wchar_t);
    std::copy(full, full + length, info->FileName);
    const bool renamed = SetFileInformationByHandle(source, kFileRenameInfoEx, info, DWORD(buffer.size())) != 0;
    const DWORD error = GetLastError();
    CloseHandle(source);
    SetLastError(error);
    return renamed;
}

// Replaces an existing destination and returns once the move is on disk. A destination that
// another handle holds open refuses the plain move; it is then replaced as on the other
// system, when the system can.
int RealRename(const char* from, const char* to) {
    const std::wstring source = WidePath(from);
    const std::wstring target = WidePath(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        const int error = FailWithLastError();
        if (RenameOverOpenFile(source, target)) return 0;
        return error;  // the move's own reason
    }
    return FailWithLastError();
}

int RealUnlink(const char* path) { return DeleteFileW(WidePath(path).c_str()) ? 0 : FailWithLastError(); }

int RealMkdir(const char* path, mode_t /*mode*/) {
    return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : FailWithLastError();
}

int RealRmdir(const char* path) { return RemoveDirectoryW(WidePath(path).c_str()) ? 0 : FailWithLastError(); }

// The only permission Windows files have is the read-only attribute: set when mode lacks
// the owner's write bit.
int RealChmod(const char* path, mode_t mode) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
    DWORD wanted = (mode & S_IWUSR) ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
                                    : (attributes | FILE_ATTRIBUTE_READONLY);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (wanted == attributes) return 0;
    return SetFileAttributesW(wide.c_str(), wanted) ? 0 : FailWithLastError();
}

// The volume of path: the path itself when it is a directory, else the directory holding it.
int RealFreeSpace(const char* path, uint64_t* bytes) {
    std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const size_t slash = wide.find_last_of(L'\\');
        wide = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
    }
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return FailWithLastError();
    *bytes = available.QuadPart;
    return 0;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// blank or a quote or is empty, a quote escaped by a backslash, backslashes doubled only
// before a quote.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The child inherits standard input, output and error and no other handle of ours.
int RealSpawn(const std::vector<std::string>& argv, const std::string& workDir, pid_t* pid) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    wchar_t full[MAX_PATH * 4];
    const std::wstring program = WidePath(argv[0]);
    const DWORD fullLength = GetFullPathNameW(program.c_str(), DWORD(std::size(full)), full, nullptr);
    if (fullLength == 0 || fullLength >= std::size(full)) return FailWithLastError();
    std::wstring commandLine;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) commandLine += L' ';
        AppendQuoted(i == 0 ? program : win32::WideText(argv[i]), commandLine);
    }

    HANDLE inherited[3];
    DWORD inheritedCount = 0;
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) continue;
        bool seen = false;
        for (DWORD i = 0; i < inheritedCount; ++i) seen = seen || inherited[i] == h;
        if (seen || !SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) continue;
        inherited[inheritedCount++] = h;
    }
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<char> attributeBuffer(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) return FailWithLastError();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (inheritedCount > 0) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  inheritedCount * sizeof(HANDLE), nullptr, nullptr);
        startup.lpAttributeList = attributes;
    }
    const std::wstring directory = workDir.empty() ? std::wstring() : WidePath(workDir);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(
        full, commandLine.data(), nullptr, nullptr, inheritedCount > 0 ? TRUE : FALSE,
        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
    const int result = started ? 0 : FailWithLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) return result;
    CloseHandle(info.hThread);
    win32::KeepStartedProcess(info.dwProcessId, info.hProcess);
    *pid = static_cast<pid_t>(info.dwProcessId);
    return 0;
}

struct ThreadStart {
    void* (*fn)(void*);
    void* arg;
};

unsigned __stdcall RunThread(void* start) {
    const ThreadStart what = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    what.fn(what.arg);
    return 0;
}

int RealCreateThread(void* (*fn)(void*), void* arg, uintptr_t* handle) {
    auto* start = new ThreadStart{fn, arg};
    const uintptr_t h = _beginthreadex(nullptr, 0, RunThread, start, 0, nullptr);
    if (h == 0) {
        delete start;
        return -1;  // errno set by the runtime
    }
    *handle = h;
    return 0;
}

OVERLAPPED At(off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

ssize_t RealPread(int fd, void* buf, size_t n, off_t offset) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(OsHandle(fd), buf, ClampCount(n), &got, &at)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : FailWithLastError();
}

ssize_t RealPwrite(int fd, const void* buf, size_t n, off_t offset) {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (WriteFile(OsHandle(fd), buf, ClampCount(n), &put, &at)) return put;
    return FailWithLastError();
}

int RealFtruncate(int fd, off_t length) {
    const errno_t rc = _chsize_s(fd, length);
    if (rc == 0) return 0;
    errno = rc;
    return -1;
}

// The facts of a file that the system gives, as the POSIX record: the type, the owner's
// permission bits (write only without the read-only attribute), the size and the time of the
// last change; the counts and ids Windows does not have are zero, the link count one.
void FillStat(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& lastWrite, struct stat* st) {
    *st = {};
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    st->st_mode = static_cast<decltype(st->st_mode)>((directory ? S_IFDIR | S_IXUSR : S_IFREG) | S_IRUSR |
                                                     (readOnly ? 0 : S_IWUSR));
    st->st_nlink = 1;
    st->st_size = static_cast<decltype(st->st_size)>((uint64_t(sizeHigh) << 32) | sizeLow);
    st->st_mtime = static_cast<time_t>(win32::UnixSeconds(lastWrite));
    st->st_atime = st->st_mtime;
    st->st_ctime = st->st_mtime;
}

int RealStat(const char* path, struct stat* st) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return FailWithLastError();
    FillStat(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, st);
    return 0;
}

// The launcher makes no links on Windows (they need a privilege there) and follows none of
// its own: the name is looked at as stat does.
int RealLstat(const char* path, struct stat* st) { return RealStat(path, st); }

int RealFstat(int fd, struct stat* st) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(OsHandle(fd), &info)) return FailWithLastError();
    FillStat(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime, st);
    return 0;
}

// Existence and the read and write permissions; Windows has no execute permission to ask for.
int RealAccess(const char* path, int mode) {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
    if ((mode & W_OK) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Not used on Windows: the launcher makes and reads no links there.
ssize_t RealReadlink(const char* /*path*/, char* /*buf*/, size_t /*n*/) {
    errno = ENOSYS;
    return -1;
}

int RealListDirectory(const char* path, std::vector<std::string>* names) {
    std::wstring pattern = WidePath(path);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return FailWithLastError();
    names->clear();
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names->push_back(win32::NarrowName(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

off_t RealLseek(int fd, off_t offset, int whence) {
    const int64_t at = _lseeki64(fd, offset, whence);
    return at < 0 ? -1 : static_cast<off_t>(at);
}

char* RealGetcwd(char* buf, size_t n) {
    wchar_t wide[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(DWORD(std::size(wide)), wide);
    if (length == 0 || length >= std::size(wide)) {
        FailWithLastError();
        return nullptr;
    }
    const std::string narrow = win32::NarrowName(std::wstring(wide, length));
    if (narrow.size() + 1 > n) {
        errno = ERANGE;
        return nullptr;
    }
    std::copy(narrow.begin(), narrow.end(), buf);
    buf[narrow.size()] = '\0';
    return buf;
}

int RealChdir(const char* path) { return SetCurrentDirectoryW(WidePath(path).c_str()) ? 0 : FailWithLastError(); }

// Not used on Windows: a started process is waited for and ended through the handle kept
// when it started (platform/win32/Process.cpp), not by its id and a signal.
pid_t RealWaitpid(pid_t /*pid*/, int* /*status*/, int /*options*/) {
    errno = ENOSYS;
    return -1;
}

int RealKill(pid_t /*pid*/, int /*signal*/) {
    errno = ENOSYS;
    return -1;
}

// Windows has no process descriptors: the process handle serves instead.
int RealPidfdOpen(pid_t /*pid*/) {
    errno = ENOSYS;
    return -1;
}

int RealPidfdSendSignal(int /*pidfd*/, int /*signal*/) {
    errno = ENOSYS;
    return -1;
}

// A lock on one byte far beyond any data: Windows' byte-range locks are binding, and a lock
// on the file's content would refuse other processes the reads of it that the lock file's
// users make. Dropped by the system when the handle is closed or the process ends.
int RealFlock(int fd, int operation) {
    HANDLE file = OsHandle(fd);
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    if ((operation & win32::kLockRelease) != 0) return UnlockFileEx(file, 0, 1, 0, &at) ? 0 : FailWithLastError();
    DWORD flags = (operation & win32::kLockExclusive) != 0 ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if ((operation & win32::kLockNoWait) != 0) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(file, flags, 0, 1, 0, &at)) return 0;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return FailWithLastError();
}

const SysOps kReal = {
    RealOpen,  RealRead,  RealWrite, RealFsync,     RealClose, RealRename,       RealUnlink,
    RealMkdir, RealRmdir, RealChmod, RealFreeSpace, RealSpawn, RealCreateThread, RealPread,
    RealPwrite, RealFtruncate,
    RealStat, RealLstat, RealFstat, RealAccess, RealReadlink, RealListDirectory, RealLseek,
    RealGetcwd, RealChdir,
    RealWaitpid, RealKill, RealPidfdOpen, RealPidfdSendSignal,
    RealFlock,
};



std::mutex g_startedMutex;
std::map<DWORD, HANDLE> g_started;

}  // namespace

namespace win32 {

void KeepStartedProcess(DWORD pid, HANDLE process) {
    std::lock_guard lock(g_startedMutex);
    HANDLE& slot = g_started[pid];
    if (slot != nullptr) CloseHandle(slot);
    slot = process;
}

HANDLE TakeStartedProcess(DWORD pid) {
    std::lock_guard lock(g_startedMutex);
    const auto it = g_started.find(pid);
    if (it == g_started.end()) return nullptr;
    HANDLE process = it->second;
    g_started.erase(it);
    return process;
}

}  // namespace win32

const SysOps& RealSysOps() { return kReal; }

// The C runtime's open has no such flag.
const int kOpenNoFollow = 0;


}  // namespace platform
