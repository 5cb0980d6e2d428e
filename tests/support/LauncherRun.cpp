/*
 * Starts the launcher, then every 20 ms reaps exited children and scans each process's
 * current-directory link. This ends when no process other than this one lies below the launcher
 * directory, or when the timeout kills the rest.
 */
#include "tests/support/LauncherRun.h"

#include "platform/Process.h"
#include "tests/support/Spawn.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace testsupport {

namespace {
// Collects, without blocking, every child that has already exited, including descendants adopted
// through the subreaper setting, so none stays a zombie.
void ReapChildren() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}
}  // namespace

std::vector<pid_t> ProcessesUnder(const std::string& dir) {
    std::vector<platform::ProcessEntry> entries;
    platform::SnapshotProcesses(entries);
    std::vector<pid_t> found;
    for (const auto& e : entries) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::read_symlink("/proc/" + std::to_string(e.pid) + "/cwd", ec);
        // Processes whose link cannot be read are skipped; the match is a plain string prefix of
        // the current directory.
        if (!ec && cwd.string().rfind(dir, 0) == 0 && e.pid != getpid()) found.push_back(e.pid);
    }
    return found;
}

LauncherRunResult RunLauncher(const std::string& launcherDir, const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& outFile,
                              std::chrono::seconds timeout, int starts) {
    using Clock = std::chrono::steady_clock;
    // Descendants orphaned when the user start exits are re-parented to this process, so
    // ReapChildren can collect them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<std::string> argv = {launcherDir + "/DAVureruvo.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    LauncherRunResult result;
    const auto begin = Clock::now();
    for (int i = 0; i < starts; ++i) {
        // A failed start returns at once, with ended false and zero elapsed time.
        if (SpawnProgram(argv, env, launcherDir, outFile) <= 0) return result;
    }
    for (;;) {
        ReapChildren();
        // A moment for the user start to appear before an empty directory counts as the end.
        if (Clock::now() - begin > std::chrono::milliseconds(200) && ProcessesUnder(launcherDir).empty()) {
            result.ended = true;
            break;
        }
        if (Clock::now() - begin > timeout) {
            // At the timeout, everything still under the directory is killed and reaped, and ended
            // stays false.
            for (pid_t pid : ProcessesUnder(launcherDir)) kill(pid, SIGKILL);
            ReapChildren();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.elapsed = Clock::now() - begin;
    return result;
}

}  // namespace testsupport
