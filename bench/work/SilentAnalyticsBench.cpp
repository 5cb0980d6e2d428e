// A whole run of the launcher (fresh install of an older version, the patch chain to the
// newest, the game started) with a working analytics service and with a silent one (it
// takes connections and never answers), headless in a temporary game root. The silent run
// must take at most 10 s longer.

#include "bench/BenchTable.h"
#include "bench/work/BenchGameRoot.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/UpdateServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The longest a silent analytics service may lengthen the whole run.
constexpr double kMostAddedSeconds = 10.0;

// One game root with its published server tree; returns the seconds of one run.
double RunOnce(bool silentAnalytics) {
    benchwork::BenchGameRoot root;
    testsupport::UpdateServer server(root.WwwDir());
    testsupport::SilentPort silent;
    root.WriteSettings(server.BaseUrl() + "/VELDMOR", silentAnalytics ? silent.BaseUrl() : server.BaseUrl());
    std::vector<std::string> env = root.RunEnvironment();
    env.push_back("DAVURERUVO_START=1");
    testsupport::LauncherRunResult run =
        testsupport::RunLauncher(root.LauncherDir(), {}, env, root.Path("out.txt"), std::chrono::seconds(600));
    const std::string out = testsupport::ReadFile(root.Path("out.txt"));
    const bool started = out.find("[ui] end") != std::string::npos;
    if (!run.ended || !started) {
        std::fprintf(stderr, "the run did not end:\n%s\n", out.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(run.elapsed).count();
}
}  // namespace

int main(int argc, char** argv) {
    // The update server is found beside this program.
    setenv("DAV_BIN_DIR", benchwork::BinDir().c_str(), 0);
    int rounds = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    double working = 1e9, silent = 1e9;
    for (int r = 0; r < rounds; ++r) {
        working = std::min(working, RunOnce(false));
        silent = std::min(silent, RunOnce(true));
    }
    std::printf("install and patch run, working analytics: %.2f s\n", working);
    std::printf("install and patch run, silent analytics:  %.2f s\n", silent);
    const double added = silent - working;
    std::printf("difference: %.2f s (target: at most %.0f s) %s\n", added, kMostAddedSeconds,
                added <= kMostAddedSeconds ? "ok" : "MISSED");
    // Our figure is the silent run, the reference the working one; the time added stands in
    // the ratio column, against its limit.
    char addedText[32];
    std::snprintf(addedText, sizeof addedText, "%+.2f s", added);
    benchtable::Row("whole run with a silent analytics service", benchtable::Figure(silent, "s", 2),
                    benchtable::Figure(working, "s", 2), addedText,
                    "<= +" + benchtable::Figure(kMostAddedSeconds, "s", 0), added <= kMostAddedSeconds);
    return added <= kMostAddedSeconds ? 0 : 1;
}
