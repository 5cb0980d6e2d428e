// A whole run of the launcher (fresh install of an older version, the patch chain to the
// newest, the game started) with a working analytics service and with a silent one (it
// takes connections and never answers), headless in a temporary game root. The silent run
// must take at most 10 s longer.

#include "bench/BenchTable.h"
#include "platform/Registry.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/TreePublisher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The longest a silent analytics service may lengthen the whole run.
constexpr double kMostAddedSeconds = 10.0;

std::string BinDir() {
    const char* bin = std::getenv("DAV_BIN_DIR");
    return bin ? bin : fs::canonical("/proc/self/exe").parent_path().string();
}

std::string Data(size_t n, unsigned seed) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7919 + seed * 31 + i / 4093) & 0xFF);
    return data;
}

// One game root with its published server tree; returns the seconds of one run.
double RunOnce(bool silentAnalytics) {
    testsupport::TempDir dir;
    PublishRequest request;
    request.outDir = dir / "www/VELDMOR";
    for (unsigned v = 0; v < 3; ++v) {
        const std::string src = dir / ("src/" + std::to_string(v));
        fs::create_directories(src + "/client");
        testsupport::WriteFile(src + "/client/Morvane.exe", "#!/bin/sh\nexit 0\n");
        for (unsigned f = 0; f < 8; ++f)
            testsupport::WriteFile(src + "/client/data" + std::to_string(f) + ".bin", Data(1 << 20, v * 8 + f));
        request.game.push_back({"1." + std::to_string(v), src});
    }
    request.installVersion = "1.0";
    fs::create_directories(dir / "src/launcher");
    fs::copy_file(BinDir() + "/DAVureruvo.exe", dir / "src/launcher/DAVureruvo.exe");
    request.launcher = VersionSource{"1.0", dir / "src/launcher"};
    std::string error;
    if (!PublishTree(request, {}, &error)) {
        std::fprintf(stderr, "publish: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string launcher = dir / "root/launcher";
    fs::create_directories(launcher);
    fs::copy_file(BinDir() + "/DAVureruvo.exe", launcher + "/DAVureruvo.exe");
    fs::copy_file(dir / "www/VELDMOR/LauncherVersion/Launcher_1.0/GameInfo.ini", launcher + "/GameInfo.ini");

    setenv("DAVURERUVO_REGISTRY", (dir / "registry").c_str(), 1);
    platform::RegistryKey key;
    key.Create(platform::RegistryHive::LocalMachine,
               "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F65DB027}");
    key.WriteString("DisplayName", u"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.30501");
    unsetenv("DAVURERUVO_REGISTRY");

    testsupport::UpdateServer server(dir / "www");
    testsupport::SilentPort silent;
    const std::string base = server.BaseUrl() + "/VELDMOR";
    testsupport::WriteFile(launcher + "/launcher.ini",
                           "[update]\nupdateUrl=" + base + "\n[install]\ninstallUrl=" + base + "\n[repaire]\nrepaireUrl=" +
                               base + "\n[launcher]\nlauncherUrl=" + base + "\n[bi]\nbiUrl=" +
                               (silentAnalytics ? silent.BaseUrl() : server.BaseUrl()) + "\n");
    testsupport::LauncherRunResult run = testsupport::RunLauncher(
        launcher, {},
        {"DAVURERUVO_UI=headless", "DAVURERUVO_START=1", "DAVURERUVO_REGISTRY=" + (dir / "registry"), "TMPDIR=" + dir.Path()},
        dir / "out.txt", std::chrono::seconds(600));
    const bool started = testsupport::ReadFile(dir / "out.txt").find("[ui] end") != std::string::npos;
    if (!run.ended || !started) {
        std::fprintf(stderr, "the run did not end:\n%s\n", testsupport::ReadFile(dir / "out.txt").c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(run.elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The update server is found beside this program.
    setenv("DAV_BIN_DIR", BinDir().c_str(), 0);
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
