/*
 * Starts, watches and ends processes. Process holds a pid, plus a pidfd when the kernel gives one.
 * It waits by polling the pidfd, by waitpid for its own children, or by probing with kill(pid, 0).
 * A child whose handle is closed before it ends is reaped by a detached thread. When no thread can
 * be started, it goes into g_orphans, which StartProcess, SnapshotProcesses and ShellOpen sweep.
 * Listings of processes and the test for a running image come from /proc.
 */
#include "platform/Process.h"

#include "platform/Files.h"
#include "platform/SysOps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Children whose handles were closed before they ended and for which no reaper thread could
// be started; reaped whenever we look at processes again.
std::mutex g_orphanMutex;
// Guarded by g_orphanMutex.
std::vector<pid_t> g_orphans;

// Waits for a child whose handle was closed, on a thread of its own, so that it does not
// linger as a zombie once it ends.
void ReapInBackground(pid_t pid) {
    try {
        // The wait is taken from the table here, not on the reaper thread: a test may replace
        // the table while the reaper still waits, and the table is only read by threads the
        // replacing one knows of.
        std::thread([pid, waitpid = Ops().waitpid] {
            int status = 0;
            // Retries only on EINTR. Any other error ends the thread.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_orphanMutex);
        g_orphans.push_back(pid);
    }
}

void ReapOrphans() {
    std::lock_guard lock(g_orphanMutex);
    std::erase_if(g_orphans, [](pid_t pid) {
        int status = 0;
        pid_t r = Ops().waitpid(pid, &status, WNOHANG);
        // A pid is dropped once reaped, or once it is no longer our child (ECHILD). One still
        // running stays for the next sweep.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

uint32_t DecodeStatus(int status) {
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    // A child killed by SIGKILL (9) reports 137. Stopped or other states give 0.
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 0;
}

uint64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on the monotonic clock, so changes to the wall clock do not move deadlines.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string ReadSmallFile(const std::string& path) {
    std::string data;
    ReadWholeFile(path, data, 1 << 20);
    return data;
}

bool IsUrl(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("www.", 0) == 0 ||
           target.rfind("mailto:", 0) == 0;
}

}  // namespace

bool Process::Open(pid_t pid) {
    Close();
    if (pid <= 0) return false;
    int fd = Ops().pidfdOpen(pid);
    if (fd < 0) {
        // ENOSYS means the kernel has no pidfd_open. The pid is then kept with m_pidfd -1 if
        // kill(pid, 0) shows it exists, and Wait probes with kill. Any other error fails.
        if (errno != ENOSYS || Ops().kill(pid, 0) != 0) return false;
    }
    m_pid = pid;
    m_pidfd = fd;
    // Not our child, so no exit code can be collected: Wait only learns that it ended.
    m_child = false;
    return true;
}

void Process::Close() {
    // A child never waited for would stay a zombie, so it is handed to the reaper.
    if (m_pid > 0 && m_child && !m_ended) ReapInBackground(m_pid);
    if (m_pidfd >= 0) Ops().close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    m_child = m_ended = m_haveCode = m_terminated = false;
    m_exitCode = m_terminateCode = 0;
}

void Process::AdoptChild(pid_t pid) {
    Close();
    m_pid = pid;
    m_child = true;
    // The pidfd may be -1. Wait then sleeps in 10 ms steps between waitpid calls.
    m_pidfd = Ops().pidfdOpen(pid);
}

bool Process::Wait(uint32_t timeoutMs) {
    if (m_pid <= 0) return true;
    if (m_ended) return true;
    // For example, timeout 2500 at now 1000 gives deadline 3500, waited out in slices of at most
    // 1000 ms.
    uint64_t deadline = timeoutMs == kWaitForever ? UINT64_MAX : NowMs() + timeoutMs;
    for (;;) {
        if (m_child) {
            int status = 0;
            pid_t r = Ops().waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_ended = true;
                m_haveCode = true;
                // After Terminate, the code given there replaces the signal status of 137.
                m_exitCode = m_terminated ? m_terminateCode : DecodeStatus(status);
                return true;
            }
            // Errors such as ECHILD, when the child was reaped elsewhere, count as ended with no
            // code.
            if (r < 0 && errno != EINTR) {
                m_ended = true;
                return true;
            }
        } else if (m_pidfd < 0) {
            // Only ESRCH means it is gone. EPERM means it exists under another user.
            if (Ops().kill(m_pid, 0) != 0 && errno == ESRCH) {
                m_ended = true;
                return true;
            }
        }
        uint64_t now = NowMs();
        if (now >= deadline) return false;
        uint64_t slice = std::min<uint64_t>(deadline - now, 1000);
        if (m_pidfd >= 0) {
            pollfd p{m_pidfd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(slice));
            // For a child, a readable pidfd only wakes the loop, and the next waitpid collects the
            // status. A poll timeout or error just loops.
            if (r > 0 && !m_child) {
                m_ended = true;
                return true;
            }
        } else {
            ::usleep(static_cast<useconds_t>(std::min<uint64_t>(slice, 10)) * 1000);
        }
    }
}

bool Process::ExitCode(uint32_t& code) {
    // Wait(0) checks once without blocking. Non-children never get a code, so this is false for
    // them even after they end.
    if (m_pid <= 0 || !Wait(0) || !m_haveCode) return false;
    code = m_exitCode;
    return true;
}

bool Process::Terminate(uint32_t exitCode) {
    if (m_pid <= 0 || m_ended) return false;
    int rc;
    // A signal through the pidfd cannot reach a process that has since reused the pid. kill is the
    // fallback.
    if (m_pidfd >= 0)
        rc = Ops().pidfdSendSignal(m_pidfd, SIGKILL);
    else
        rc = Ops().kill(m_pid, SIGKILL);
    if (rc != 0) return false;
    // The code is reported by Wait once the child is reaped.
    m_terminated = true;
    m_terminateCode = exitCode;
    return true;
}

bool StartProcess(const std::string& commandLine, const std::string& workDir, Process& process) {
    ReapOrphans();
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    // The program is found relative to our current directory, not the child's.
    std::string program = NativePath(argv[0]);
    // A relative program is made absolute against our directory: "bin/tool" run from /opt/app
    // becomes /opt/app/bin/tool.
    if (program[0] != '/') {
        char cwd[PATH_MAX];
        if (Ops().getcwd(cwd, sizeof cwd) == nullptr) return false;
        program = std::string(cwd) + "/" + program;
    }
    std::vector<std::string> spawnArgs = argv;
    spawnArgs[0] = program;
    pid_t pid = 0;
    if (Ops().spawn(spawnArgs, workDir.empty() ? std::string() : NativePath(workDir), &pid) != 0) return false;
    process.AdoptChild(pid);
    return true;
}

bool SnapshotProcesses(std::vector<ProcessEntry>& entries) {
    ReapOrphans();
    entries.clear();
    std::vector<std::string> names;
    if (Ops().listDirectory("/proc", &names) != 0) return false;
    std::vector<pid_t> pids;
    for (const std::string& entry : names) {
        char* end = nullptr;
        long pid = std::strtol(entry.c_str(), &end, 10);
        // Only entries made wholly of digits are pids, so "self" and "12x" are skipped.
        if (pid > 0 && end && *end == '\0') pids.push_back(static_cast<pid_t>(pid));
    }
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        std::string base = "/proc/" + std::to_string(pid);
        std::string name;
        char link[PATH_MAX];
        // One byte is held back from the buffer. The length comes from n, since readlink does not
        // terminate the text.
        ssize_t n = Ops().readlink((base + "/exe").c_str(), link, sizeof link - 1);
        if (n > 0) {
            std::string path(link, static_cast<size_t>(n));
            const std::string deleted = " (deleted)";
            // The kernel appends " (deleted)" when the executable was removed or replaced, so the
            // name still shows for a program that has been updated.
            if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
            name = path.substr(path.rfind('/') + 1);
        } else {
            // Used when exe cannot be read, for example for other users' processes or kernel
            // threads. "/usr/bin/foo --x" gives "foo".
            std::string cmdline = ReadSmallFile(base + "/cmdline");
            std::string first = cmdline.substr(0, cmdline.find('\0'));
            first = first.substr(0, first.find(' '));
            name = first.substr(first.rfind('/') == std::string::npos ? 0 : first.rfind('/') + 1);
        }
        // Processes with no name found are left out.
        if (!name.empty()) entries.push_back(ProcessEntry{pid, name});
    }
    return true;
}

bool IsRunningImage(const std::string& path) {
    struct stat target {};
    if (Ops().stat(NativePath(path).c_str(), &target) != 0) return false;
    std::vector<std::string> names;
    if (Ops().listDirectory("/proc", &names) != 0) return false;
    for (const std::string& entry : names) {
        char* end = nullptr;
        long pid = std::strtol(entry.c_str(), &end, 10);
        if (pid <= 0 || !end || *end != '\0') continue;
        struct stat image {};
        std::string exe = "/proc/" + entry + "/exe";
        // stat follows the exe link, and device plus inode match the file whatever path named it.
        if (Ops().stat(exe.c_str(), &image) == 0 && image.st_dev == target.st_dev && image.st_ino == target.st_ino) {
            return true;
        }
    }
    return false;
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Default search list when PATH is unset.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty PATH components are skipped. The first executable candidate in PATH order wins.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (Ops().access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

bool ShellOpen(const std::string& target, Process* started) {
    ReapOrphans();
    if (target.empty()) return false;
    std::vector<std::string> argv;
    std::string native = NativePath(target);
    struct stat st {};
    // An existing executable regular file is run directly. URLs, documents and anything else go to
    // xdg-open.
    if (!IsUrl(target) && Ops().stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Ops().access(native.c_str(), X_OK) == 0) {
        if (native[0] != '/') {
            char cwd[PATH_MAX];
            if (Ops().getcwd(cwd, sizeof cwd) == nullptr) return false;
            native = std::string(cwd) + "/" + native;
        }
        argv = {native};
    } else {
        std::string opener = FindInPath("xdg-open");
        if (opener.empty()) {
            // ENOENT tells the caller that no opener was found.
            errno = ENOENT;
            return false;
        }
        argv = {opener, target};
    }
    pid_t pid = 0;
    if (Ops().spawn(argv, std::string(), &pid) != 0) return false;
    Process child;
    child.AdoptChild(pid);
    if (started) *started = std::move(child);  // else closing it hands it to the reaper
    return true;
}

}  // namespace platform
