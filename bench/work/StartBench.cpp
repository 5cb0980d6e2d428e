// The up-to-date start: a player whose launcher and game are current, from the start of
// the launcher's process to the enabled start button, headless over loopback, with a
// working analytics service and with one that answers every post after 200 ms. Targets:
// under 100 ms, and no analytics round trip on the way (the slow service adds less than
// one answer's delay).

#include "bench/BenchTable.h"
#include "bench/work/BenchGameRoot.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/Spawn.h"
#include "tests/support/UpdateServer.h"
#include "ui/ControlIds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 100.0;
constexpr double kSlowAnswerMs = 200.0;
constexpr char kSlowAnalytics[] = "/vx-bi-log-service/UploadHttpServlet=delay:0.2";
// The longest one run may take before the benchmark gives up.
constexpr auto kRunLimit = std::chrono::seconds(60);

// Milliseconds from starting the launcher to its start button's enabling; the run is then
// left to end on its own. Negative when the button never came on.
double TimeToStartButton(const benchwork::BenchGameRoot& root) {
    const std::string out = root.Path("start-out.txt");
    std::remove(out.c_str());
    const std::string line = "[ui] button " + std::to_string(IDC_BTN_START) + " on";
    const auto start = Clock::now();
    const pid_t pid = testsupport::SpawnProgram({root.LauncherDir() + "/DAVureruvo.exe"}, root.RunEnvironment(),
                                                root.LauncherDir(), out);
    if (pid < 0) return -1;
    double ms = -1;
    while (Clock::now() - start < kRunLimit) {
        if (testsupport::ReadFile(out).find(line) != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    waitpid(pid, nullptr, 0);
    testsupport::WaitNoneRunningFrom(root.LauncherDir() + "/",
                                     static_cast<int>(std::chrono::milliseconds(kRunLimit).count()));
    if (ms < 0) std::fprintf(stderr, "no enabled start button:\n%s\n", testsupport::ReadFile(out).c_str());
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("DAV_BIN_DIR", benchwork::BinDir().c_str(), 0);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));

    benchwork::BenchGameRoot root;
    testsupport::UpdateServer server(root.WwwDir());
    if (!server.Started()) return 1;
    root.WriteSettings(server.BaseUrl() + "/VELDMOR", server.BaseUrl());
    // The first run installs and patches the client to the newest version.
    testsupport::LauncherRunResult first =
        testsupport::RunLauncher(root.LauncherDir(), {}, root.RunEnvironment(), root.Path("first-out.txt"),
                                 std::chrono::seconds(600));
    if (!first.ended) {
        std::fprintf(stderr, "the installing run did not end\n");
        return 1;
    }

    double median[2] = {0, 0};
    for (int slow = 0; slow < 2; ++slow) {
        server.SetFaults(slow ? std::vector<std::string>{kSlowAnalytics} : std::vector<std::string>{});
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            const double ms = TimeToStartButton(root);
            if (ms < 0) return 1;
            times.push_back(ms);
        }
        median[slow] = Median(times);
        std::printf("up-to-date start, %s analytics: median %.1f ms of %d (", slow ? "slow" : "working",
                    median[slow], rounds);
        for (double t : times) std::printf(" %.1f", t);
        std::printf(" )\n");
    }

    const bool fast = median[0] < kTargetMs;
    const double added = median[1] - median[0];
    const bool noRoundTrip = added < kSlowAnswerMs;
    benchtable::Row("up-to-date start to enabled start button", benchtable::Figure(median[0], "ms", 1), "-", "-",
                    "< " + benchtable::Figure(kTargetMs, "ms", 0), fast);
    char addedText[32];
    std::snprintf(addedText, sizeof addedText, "%+.1f ms", added);
    benchtable::Row("the same, analytics answering after 200 ms", benchtable::Figure(median[1], "ms", 1),
                    benchtable::Figure(median[0], "ms", 1), addedText,
                    "< +" + benchtable::Figure(kSlowAnswerMs, "ms", 0), noRoundTrip);
    return fast && noRoundTrip ? 0 : 1;
}
