#include "platform/SysOps.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t RealRead(int fd, void* buf, size_t n) {
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t RealWrite(int fd, const void* buf, size_t n) {
    ssize_t r;
    do {
        r = ::write(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t RealPread(int fd, void* buf, size_t n, off_t offset) {
    ssize_t r;
    do {
        r = ::pread(fd, buf, n, offset);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t RealPwrite(int fd, const void* buf, size_t n, off_t offset) {
    ssize_t r;
    do {
        r = ::pwrite(fd, buf, n, offset);
    } while (r < 0 && errno == EINTR);
    return r;
}

int RealFlock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

int RealFreeSpace(const char* path, uint64_t* bytes) {
    struct statvfs st {};
    if (::statvfs(path, &st) != 0) return -1;
    *bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return 0;
}

int RealSpawn(const std::vector<std::string>& argv, const std::string& workDir, pid_t* pid) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // The child inherits standard input, output and error and nothing else: no log file,
    // pipe, socket or display connection of ours, whoever opened it and however.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    int rc = posix_spawn(pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return 0;
}

int RealCreateThread(void* (*fn)(void*), void* arg, uintptr_t* handle) {
    pthread_t t;
    int rc = pthread_create(&t, nullptr, fn, arg);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    *handle = static_cast<uintptr_t>(t);
    return 0;
}

int RealListDirectory(const char* path, std::vector<std::string>* names) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    names->clear();
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(dir);
    return 0;
}

int RealPidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int RealPidfdSendSignal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

const SysOps kReal = {
    .open = RealOpen,
    .read = RealRead,
    .write = RealWrite,
    .fsync = ::fsync,
    .close = ::close,
    .rename = ::rename,
    .unlink = ::unlink,
    .mkdir = ::mkdir,
    .rmdir = ::rmdir,
    .chmod = ::chmod,
    .freeSpace = RealFreeSpace,
    .spawn = RealSpawn,
    .createThread = RealCreateThread,
    .pread = RealPread,
    .pwrite = RealPwrite,
    .ftruncate = ::ftruncate,

    .stat = ::stat,
    .lstat = ::lstat,
    .fstat = ::fstat,
    .access = ::access,
    .readlink = ::readlink,
    .listDirectory = RealListDirectory,
    .lseek = ::lseek,
    .getcwd = ::getcwd,
    .chdir = ::chdir,

    .waitpid = ::waitpid,
    .kill = ::kill,
    .pidfdOpen = RealPidfdOpen,
    .pidfdSendSignal = RealPidfdSendSignal,

    // Locks
    .flock = RealFlock,
};


}  // namespace

const SysOps& RealSysOps() { return kReal; }

const int kOpenNoFollow = O_NOFOLLOW;


}  // namespace platform
