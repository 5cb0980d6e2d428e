/*
 * Starts child processes for tests with a filtered environment and redirected standard streams,
 * and finds processes by where their executable lives under /proc. SpawnProgram builds argv and
 * envp arrays from copies of the strings and applies posix_spawn file actions.
 * ProcessesRunningFrom scans /proc once, and WaitNoneRunningFrom polls it until the result is
 * empty.
 */
#include "tests/support/Spawn.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <thread>

extern char** environ;

namespace testsupport {

pid_t SpawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const std::string& dir, const std::string& outFile) {
    if (argv.empty()) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        if (var.rfind("DAVURERUVO_", 0) == 0 || var.rfind("DISPLAY=", 0) == 0 ||
            var.rfind("WAYLAND_DISPLAY=", 0) == 0) {
            continue;
        }
        env.push_back(var);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // argv is copied because posix_spawnp takes non-const char pointers; args and env must outlive
    // the call, since argp and envp point into them.
    std::vector<std::string> args = argv;
    std::vector<char*> argp, envp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Descriptor 1 is opened first and then duplicated onto 2, so standard error shares standard
    // output's file and append position.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::vector<pid_t> ProcessesRunningFrom(const std::string& folder) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        // Non-numeric entries such as "self" parse to 0 and are skipped.
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        // A link that cannot be read, such as another user's or one whose process ended meanwhile,
        // sets ec and the process is left out; the plain prefix match is why folder should end in
        // "/".
        const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", ec).string();
        if (!ec && exe.rfind(folder, 0) == 0) pids.push_back(pid);
    }
    return pids;
}

bool WaitNoneRunningFrom(const std::string& folder, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 50 ms, and the check comes before the deadline test, so a timeout of 0 still
    // returns true when nothing runs.
    while (!ProcessesRunningFrom(folder).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace testsupport
