/*
 * Runs a command under /usr/bin/time -v through posix_spawn, with its standard output sent to a
 * file and time's report to "time.err", then measures the wall time until waitpid returns and
 * reads the peak resident size from that report. Keep folds several runs into one Measure.
 */
#include "bench/patch/TimedProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

Measure Timed(const std::vector<std::string>& argv, const std::string& stdoutPath) {
    std::vector<std::string> full = {"/usr/bin/time", "-v"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    // The pointers point into full's strings, so full must outlive the spawn; the trailing nullptr
    // ends the argument array.
    for (std::string& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string stderrPath = "time.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Measure m;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    // posix_spawn does not search PATH, so args[0] is the absolute path of time, which then finds
    // the timed program.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, m comes back with ok false and zero time and peak.
    if (rc != 0) return m;
    int status = 0;
    waitpid(pid, &status, 0);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A nonzero exit or a death by signal counts as failure; the time includes time's own start.
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream err(stderrPath);
    std::string line;
    while (std::getline(err, line)) {
        if (line.find("Maximum resident set size (kbytes):") != std::string::npos) {
            // atol skips the spaces after the colon; if the line appears twice, the last value
            // wins.
            m.peakKiB = std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    if (!m.ok) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
    return m;
}

void Keep(Measure& best, const Measure& m) {
    if (!m.ok) return;
    // The peak is merged only when m replaces best; a slower successful m leaves best unchanged.
    if (!best.ok || m.seconds < best.seconds) {
        const long peak = std::max(best.peakKiB, m.peakKiB);
        best = m;
        best.peakKiB = peak;
    }
}
