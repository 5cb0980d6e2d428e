#pragma once
// The one replaceable table through which the platform layer reaches the operating system
// for file, directory, link and process operations and the current directory; the delta
// step's file I/O goes through it as well. Tests swap single entries to inject faults ("the third
// write fails with disk full", "every rename fails", "no process can be started") and
// check that nothing is lost. Every entry follows the POSIX convention of its namesake:
// -1 (or false) and errno on failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>  // the record itself: on Windows its name is a macro for the 64-bit one
#include <sys/types.h>
#include <vector>

namespace platform {

struct SysOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*chmod)(const char* path, mode_t mode);
    // Free bytes available to the caller on the volume holding path.
    int (*freeSpace)(const char* path, uint64_t* bytes);
    // Starts argv[0] (a path, resolved against the current directory when relative) in
    // workDir (empty: the current one). Stores the process id.
    int (*spawn)(const std::vector<std::string>& argv, const std::string& workDir, pid_t* pid);
    // Creates a thread running fn(arg); stores its handle (pointer-sized on every system).
    int (*createThread)(void* (*fn)(void*), void* arg, uintptr_t* handle);
    // Reads and writes at an offset, leaving the file position alone.
    ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
    int (*ftruncate)(int fd, off_t length);

    // Looking at paths, links and directories; file positions; the current directory.
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstat)(int fd, struct stat* st);
    int (*access)(const char* path, int mode);
    ssize_t (*readlink)(const char* path, char* buf, size_t n);
    // The names in the directory at path, without "." and "..", in the directory's order.
    int (*listDirectory)(const char* path, std::vector<std::string>* names);
    off_t (*lseek)(int fd, off_t offset, int whence);
    char* (*getcwd)(char* buf, size_t n);
    int (*chdir)(const char* path);

    // Children and other processes.
    pid_t (*waitpid)(pid_t pid, int* status, int options);
    int (*kill)(pid_t pid, int signal);
    // A descriptor that becomes readable when the process ends (-1 with ENOSYS where the
    // system has none); signals the process through that descriptor.
    int (*pidfdOpen)(pid_t pid);
    int (*pidfdSendSignal)(int pidfd, int signal);

    // ---- Locks ----
    // An advisory lock on an open file (flock): the operating system drops it when the last
    // descriptor of the open file is closed, also when the process dies.
    int (*flock)(int fd, int operation);
};

// The operating system's own operations.
const SysOps& RealSysOps();

// The open flag that refuses a symbolic link at the name instead of following it, for
// callers that hand flags to the table's open themselves; 0 where the system has none.
extern const int kOpenNoFollow;

// The table in force (the real one unless a test replaced it).
const SysOps& Ops();

// Replaces the table; returns the one it replaced. Only while no other thread uses it.
SysOps ReplaceSysOps(const SysOps& ops);

// Replaces the table for one scope (tests).
class ScopedSysOps {
public:
    explicit ScopedSysOps(const SysOps& ops) : m_saved(ReplaceSysOps(ops)) {}
    ~ScopedSysOps() { ReplaceSysOps(m_saved); }
    ScopedSysOps(const ScopedSysOps&) = delete;
    ScopedSysOps& operator=(const ScopedSysOps&) = delete;

private:
    SysOps m_saved;
};

}  // namespace platform
