// The cost of release signatures on the start a player makes most often: nothing to update.
// The launcher starts headless in a game root whose launcher and client are current, checks
// its own version and the patch history, and enables the start button (the headless
// front-end then ends the dialog). Measured from the user start until every launcher process
// has ended, once with the launcher built without a key against an unsigned tree and once
// with the launcher built with the demo key against the same tree signed; the runs
// alternate and each variant's median is kept. Target: the signed start at most 5 % longer.

#include "bench/BenchTable.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "tools/publish/lib/TreePublisher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kMostRatio = 1.05;

std::string BinDir() {
    const char* bin = std::getenv("DAV_BIN_DIR");
    return bin ? bin : fs::canonical("/proc/self/exe").parent_path().string();
}

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_signed_start: %s\n", what.c_str());
    std::exit(1);
}

// A published tree (two game versions of 21 files, one patch, and the launcher) below dir/<name>, signed
// with a copy of the demo key when signed, and a current game root for it.
struct Variant {
    std::string launcherDir;
    std::unique_ptr<testsupport::UpdateServer> server;
    std::string out;
};

Variant Prepare(const testsupport::TempDir& dir, const std::string& name, bool signed_) {
    const std::string root = dir / name;
    const std::string exe = BinDir() + (signed_ ? "/demo-key/DAVureruvo.exe" : "/DAVureruvo.exe");
    PublishRequest request;
    for (int v = 0; v < 2; ++v) {
        const std::string src = root + "/src/" + std::to_string(v);
        for (int f = 0; f < 20; ++f) {
            testsupport::WriteFileMakingDirs(src + "/client/Data/file" + std::to_string(f) + ".dat",
                                             std::string(4096 + f, char('a' + f + v)));
        }
        testsupport::WriteFileMakingDirs(src + "/client/Morvane.exe", "#!/bin/sh\nexit 0\n");
        request.game.push_back({"1." + std::to_string(v), src});
    }
    fs::create_directories(root + "/launcher-src");
    fs::copy_file(exe, root + "/launcher-src/DAVureruvo.exe");
    request.outDir = root + "/www/VELDMOR";
    request.launcher = VersionSource{"1.0", root + "/launcher-src"};
    std::string error;
    if (!PublishTree(request, {}, &error)) Die("publish: " + error);
    if (signed_) {
        fs::create_directories(root + "/keys");
        for (const char* file : {RELEASE_PRIVATE_KEY_FILE, RELEASE_PUBLIC_KEY_FILE}) {
            fs::copy_file(std::string(DAV_DEMO_KEY_DIR) + "/" + file, root + "/keys/" + file);
        }
        SignRequest sign;
        sign.outDir = request.outDir;
        sign.keyPath = root + "/keys/" + RELEASE_PRIVATE_KEY_FILE;
        if (!SignReleaseTree(sign, {}, &error)) Die("sign: " + error);
    }
    // The current client (1.1) and launcher, each with its list.
    fs::copy(request.outDir + "/GameVersion/Game_1.1", root + "/game", fs::copy_options::recursive);
    fs::create_directories(root + "/game/launcher");
    fs::copy_file(exe, root + "/game/launcher/DAVureruvo.exe");
    fs::copy_file(request.outDir + "/LauncherVersion/Launcher_1.0/GameInfo.ini", root + "/game/launcher/GameInfo.ini");

    Variant v;
    v.launcherDir = root + "/game/launcher";
    v.out = root + "/out.txt";
    v.server = std::make_unique<testsupport::UpdateServer>(root + "/www");
    const std::string base = v.server->BaseUrl() + "/VELDMOR";
    testsupport::WriteFile(v.launcherDir + "/launcher.ini", "[update]\nupdateUrl=" + base + "\n[launcher]\nlauncherUrl=" +
                                                                base + "\n[bi]\nbiUrl=" + v.server->BaseUrl() + "\n");
    return v;
}

double RunOnce(const Variant& v, const std::string& registry) {
    const testsupport::LauncherRunResult run = testsupport::RunLauncher(
        v.launcherDir, {}, {"DAVURERUVO_UI=headless", "DAVURERUVO_REGISTRY=" + registry}, v.out, std::chrono::seconds(60));
    const std::string out = testsupport::ReadFile(v.out);
    // The dialog ends by itself only once the start button is enabled; any box is a failure.
    if (!run.ended || out.find("[ui] end") == std::string::npos || out.find("[ui] msgbox") != std::string::npos) {
        Die("the start did not reach the start button:\n" + out);
    }
    fs::remove(v.out);
    return std::chrono::duration<double>(run.elapsed).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("DAV_BIN_DIR", BinDir().c_str(), 0);  // the update server is found beside this program
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    testsupport::TempDir dir;
    const Variant plain = Prepare(dir, "plain", false);
    const Variant signed_ = Prepare(dir, "signed", true);
    std::vector<double> plainTimes, signedTimes;
    RunOnce(plain, dir / "registry-plain");  // warm: caches, the page cache of both programs
    RunOnce(signed_, dir / "registry-signed");
    for (int r = 0; r < rounds; ++r) {
        plainTimes.push_back(RunOnce(plain, dir / "registry-plain"));
        signedTimes.push_back(RunOnce(signed_, dir / "registry-signed"));
    }
    const double p = Median(plainTimes), s = Median(signedTimes), ratio = s / p;
    std::printf("up-to-date start without signatures: %.1f ms (median of %d)\n", p * 1000, rounds);
    std::printf("up-to-date start with signatures:    %.1f ms (median of %d)\n", s * 1000, rounds);
    std::printf("ratio %.3f (target: at most %.2f) %s\n", ratio, kMostRatio, ratio <= kMostRatio ? "ok" : "MISSED");
    benchtable::AtMost("up-to-date start with release signatures", benchtable::Figure(s * 1000, "ms"),
                       benchtable::Figure(p * 1000, "ms"), ratio, kMostRatio);
    return ratio <= kMostRatio ? 0 : 1;
}
