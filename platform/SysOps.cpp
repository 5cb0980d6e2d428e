/*
 * Builds the operating system's real operation table, which Ops() serves unless a test has
 * replaced it. The wrappers restart calls that a signal interrupts (EINTR) and give every
 * descriptor that open or pidfdOpen makes close-on-exec. Calls that create or remove names report
 * each change to the cache of directory listings before and after the call. Calls that return an
 * error number instead of setting errno have it moved into errno, so every entry fails as -1 with
 * errno.
 */
#include "platform/SysOps.h"

#include "platform/DirectoryListings.h"

#include <cerrno>
#include <initializer_list>
#include <utility>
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

// The process environment, which every spawned child inherits unchanged.
extern char** environ;

namespace platform {
namespace {

// The calls that add or remove names tell the case-blind lookup's memory of directory
// listings what they changed; errno stays the call's own.
template <typename Call>
int ChangingNames(std::initializer_list<std::pair<const char*, bool>> names, Call call) {
    // Two slots are enough: rename passes two names and every other caller passes one.
    NameChange changes[2];
    NameChange* pointers[2] = {&changes[0], &changes[1]};
    size_t count = 0;
    // Each path is announced before the call, with whether the call adds the name or removes it.
    for (const auto& [path, adds] : names) changes[count++] = BeforeNameChange(path, adds);
    const int rc = call();
    // Saved because AfterNameChanges may overwrite errno.
    const int error = errno;
    // open succeeds with any descriptor of zero or more; the other calls succeed with 0.
    AfterNameChanges(rc >= 0, pointers, count);
    errno = error;
    return rc;
}

int RealOpen(const char* path, int flags, mode_t mode) {
    const auto open = [&] {
        int fd;
        do {
            // O_CLOEXEC is added to every open, so no descriptor passes into a program started
            // through exec.
            fd = ::open(path, flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    // Only an open with O_CREAT can add a name, so only that case is reported to the listing
    // cache.
    return (flags & O_CREAT) != 0 ? ChangingNames({{path, true}}, open) : open();
}

// A rename removes the old name and adds the new one, and both directories' listings are told.
int RealRename(const char* from, const char* to) {
    return ChangingNames({{from, false}, {to, true}}, [&] { return ::rename(from, to); });
}
int RealUnlink(const char* path) {
    return ChangingNames({{path, false}}, [&] { return ::unlink(path); });
}
int RealMkdir(const char* path, mode_t mode) {
    return ChangingNames({{path, true}}, [&] { return ::mkdir(path, mode); });
}
int RealRmdir(const char* path) {
    return ChangingNames({{path, false}}, [&] { return ::rmdir(path); });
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

// A blocking LOCK_EX wait that a signal interrupts is restarted, so it ends only with the lock
// held or a real error.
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
    // posix_spawn takes char* const*; the strings stay alive because argv is the caller's and
    // outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // The child inherits standard input, output and error and nothing else: no log file,
    // pipe, socket or display connection of ours, whoever opened it and however.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // posix_spawn, not posix_spawnp, is used, so argv[0] is used as a path without a search of
    // PATH.
    int rc = posix_spawn(pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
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
    // The list is cleared only once opendir has succeeded, so a failed call leaves the caller's
    // vector as it was.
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
    // The system call is made directly with flags 0, and close-on-exec is set afterwards to match
    // the descriptors from open.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    // Without the system call number, the call fails with ENOSYS as the table promises.
    errno = ENOSYS;
    return -1;
#endif
}

int RealPidfdSendSignal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    // A null info pointer and flags 0 deliver a plain signal, as kill would.
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

// The designated initializers must follow the declaration order of SysOps.
const SysOps kReal = {
    .open = RealOpen,
    .read = RealRead,
    .write = RealWrite,
    .fsync = ::fsync,
    .close = ::close,
    .rename = RealRename,
    .unlink = RealUnlink,
    .mkdir = RealMkdir,
    .rmdir = RealRmdir,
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

// O_NOFOLLOW exists here, so the value is never 0 on this system.
const int kOpenNoFollow = O_NOFOLLOW;


}  // namespace platform
