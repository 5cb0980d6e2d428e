#pragma once
// Runs the launcher as a player starts it, for end-to-end tests and benchmarks: the user
// start in its game root's launcher directory, headless, until every launcher process of
// that root has ended (the working copy and a restarted launcher outlive the user start,
// so the calling process becomes their subreaper).

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct LauncherRunResult {
    bool ended = false;  // every launcher process ended within the time allowed
    std::chrono::steady_clock::duration elapsed{};
};

// Starts launcherDir/DAVureruvo.exe with args and the environment additions env (the front-end
// switches and the registry root are the caller's), output appended to outFile, and waits
// up to timeout for every process whose current directory lies in launcherDir to end.
// Processes still running then are killed. starts user starts are made at once (a player
// starting the launcher twice).
LauncherRunResult RunLauncher(const std::string& launcherDir, const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& outFile,
                              std::chrono::seconds timeout = std::chrono::seconds(60), int starts = 1);

// The processes whose current directory lies in dir.
std::vector<pid_t> ProcessesUnder(const std::string& dir);

}  // namespace testsupport
