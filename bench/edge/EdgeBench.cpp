// Serving at scale and resuming, the two figures of the caching edge:
//   - 20 headless launchers with game roots of their own install and patch one release at
//     once through nginx with docs/nginx-edge.conf in front of one origin (dav-serve): the
//     bytes the origin sent against the bytes of the distinct files asked for (target 1.0),
//     the total time and the launchers that did not end at the release (target 0);
//   - a 1 GiB download cut at 90 % and resumed: the bytes of the second try against the
//     remainder (target at most 1.05).

#include "bench/BenchTable.h"
#include "download/AutoDownload_Curl.h"
#include "download/DownloadState.h"
#include "tests/demo/NginxProcess.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/TreePublisher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

// DAV_BIN_DIR wins. Otherwise the directory of the running executable is used, resolved through
// /proc/self/exe, which only exists on Linux.
std::string BinDir() {
    const char* bin = std::getenv("DAV_BIN_DIR");
    return bin ? bin : fs::canonical("/proc/self/exe").parent_path().string();
}

// Without DAV_SOURCE_DIR, it falls back to two levels above the executable's directory. The
// docs/nginx-edge.conf file is read from there.
std::string SourceDir() {
    const char* source = std::getenv("DAV_SOURCE_DIR");
    return source ? source : fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

// Each byte is the low 8 bits of one mt19937 draw, so equal seeds give equal data.
std::string Noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

// i + 1 < argc makes sure a name always has a value after it. The first match wins, and atoi gives
// 0 for text that is not a number.
int ArgInt(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
    return fallback;
}

void ManyLaunchersThroughTheEdge(int launchers) {
    testsupport::TempDir dir;
    PublishRequest request;
    request.outDir = dir / "www/VELDMOR";
    std::string world = Noise(8 << 20, 1);
    for (int minor = 0; minor <= 2; ++minor) {
        const std::string v = "1.0." + std::to_string(minor);
        // world is changed in place, so the edits add up. 1.0.1 rewrites 64 KiB at 1 MiB, and
        // 1.0.2 also rewrites 64 KiB at 2 MiB. After the loop, world holds the bytes of 1.0.2,
        // which the check below compares against.
        if (minor > 0) world.replace(minor * (1 << 20), 64 << 10, Noise(64 << 10, 10 + minor));
        WriteFileMakingDirs(dir / ("src/" + v + "/client/Morvane.exe"), "#!/bin/sh\nexit 0\n");
        WriteFileMakingDirs(dir / ("src/" + v + "/client/Data/world.pak"), world);
        request.game.push_back({v, dir / ("src/" + v)});
    }
    request.installVersion = "1.0.0";
    fs::create_directories(dir / "src/launcher");
    fs::copy_file(BinDir() + "/DAVureruvo.exe", dir / "src/launcher/DAVureruvo.exe");
    request.launcher = VersionSource{"1.0", dir / "src/launcher"};
    std::string error;
    if (!PublishTree(request, {}, &error)) {
        std::printf("publishing failed: %s\n", error.c_str());
        return;
    }
    testsupport::UpdateServer origin(dir / "www");
    testsupport::NginxProcess edge(dir / "edge");
    fs::create_directories(dir / "edge/cache");
    const int originPort = origin.Port();
    const bool started = edge.Start([&](int port, std::string&) {
        std::string text = ReadFile(SourceDir() + "/docs/nginx-edge.conf");
        text = std::regex_replace(text, std::regex(R"(\blisten\s+8621\s*;)"), "listen 127.0.0.1:" + std::to_string(port) + ";");
        return std::regex_replace(text, std::regex(R"(\bserver\s+127\.0\.0\.1:8620\s*;)"),
                                  "server 127.0.0.1:" + std::to_string(originPort) + ";");
    });
    if (!origin.Started() || !started) {
        std::printf("the origin or the edge did not start: %s\n", edge.Why().c_str());
        return;
    }
    // All four URLs in launcher.ini point at the edge, so each launcher request goes through
    // nginx.
    const std::string base = "http://127.0.0.1:" + std::to_string(edge.Port()) + "/VELDMOR";
    std::vector<std::string> roots;
    for (int i = 0; i < launchers; ++i) {
        const std::string launcher = dir / ("c" + std::to_string(i) + "/launcher");
        fs::create_directories(launcher);
        fs::create_directories(dir / ("c" + std::to_string(i) + "/tmp"));
        fs::copy_file(BinDir() + "/DAVureruvo.exe", launcher + "/DAVureruvo.exe");
        fs::copy_file(dir / "www/VELDMOR/LauncherVersion/Launcher_1.0/GameInfo.ini", launcher + "/GameInfo.ini");
        WriteFile(launcher + "/launcher.ini", "[update]\nupdateUrl=" + base + "\n[install]\ninstallUrl=" + base +
                                                  "\n[launcher]\nlauncherUrl=" + base + "\n[bi]\nbiUrl=" + base + "\n");
        roots.push_back(dir / ("c" + std::to_string(i)));
    }
    // The clock covers only the launcher runs, not publishing or server start-up.
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> runs;
    for (const std::string& root : roots) {
        // Each launcher runs in its own thread, with a registry and TMPDIR inside its own root and
        // a 600 s limit. The return value is ignored, and success is judged from the files
        // afterwards.
        runs.emplace_back([root] {
            testsupport::RunLauncher(root + "/launcher", {},
                                     {"DAVURERUVO_UI=headless", "DAVURERUVO_REGISTRY=" + root + "/registry",
                                      "TMPDIR=" + root + "/tmp"},
                                     root + "/out.txt", std::chrono::seconds(600));
        });
    }
    for (auto& run : runs) run.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    // A launcher fails if its world.pak differs from the 1.0.2 bytes or its GameInfo.ini lacks
    // "1.0.2".
    int failures = 0;
    for (const std::string& root : roots) {
        if (ReadFile(root + "/client/Data/world.pak") != world ||
            ReadFile(root + "/GameInfo.ini").find("1.0.2") == std::string::npos)
            ++failures;
    }
    uint64_t originBytes = 0;
    uint64_t releaseBytes = 0;
    std::set<std::string> paths;
    // Only GETs under /VELDMOR/ count. originBytes adds every body sent, repeats included, while
    // releaseBytes adds each distinct path's file size only once, the first time set insertion
    // succeeds.
    for (const auto& r : origin.Requests()) {
        if (r.method != "GET" || r.path.rfind("/VELDMOR/", 0) != 0) continue;
        originBytes += r.bodyBytes;
        std::error_code ec;
        if (paths.insert(r.path).second) releaseBytes += fs::file_size(dir / ("www" + r.path), ec);
    }
    // For example, if 20 launchers each pull a 10 MiB file past the cache, the ratio is 200/10 =
    // 20; full caching gives 1.0. A ratio of 0 means nothing was fetched.
    const double ratio = releaseBytes ? double(originBytes) / double(releaseBytes) : 0;
    std::printf("%d launchers through the edge: %.1f s, origin %llu bytes for %llu bytes of release, %d failed\n",
                launchers, seconds, static_cast<unsigned long long>(originBytes),
                static_cast<unsigned long long>(releaseBytes), failures);
    benchtable::AtMost(std::to_string(launchers) + " launchers via edge: origin / release bytes",
                       benchtable::Figure(originBytes / 1048576.0, "MiB"),
                       benchtable::Figure(releaseBytes / 1048576.0, "MiB"), ratio, 1.0);
    benchtable::Row(std::to_string(launchers) + " launchers via edge: total time", benchtable::Figure(seconds, "s"), "-",
                    "-", "-", true);
    benchtable::WithinLimit(std::to_string(launchers) + " launchers via edge: failures", failures, "", 0);
}

void ResumeAfterACut(int mib) {
    testsupport::TempDir dir;
    // mib MiB; the default of 1024 gives 1 GiB.
    const uint64_t size = uint64_t(mib) << 20;
    fs::create_directories(dir / "www");
    fs::create_directories(dir / "work");
    {
        // The same 1 MiB noise block is written mib times. The scope closes the stream before the
        // server starts.
        std::ofstream out(dir / "www/big.bin", std::ios::binary);
        const std::string block = Noise(1 << 20, 3);
        for (int i = 0; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Dividing first: 1073741824 / 10 = 107374182, and times 9 gives 966367638, so the remainder
    // is 107374186 bytes.
    const uint64_t cut = size / 10 * 9;
    // The fault cuts the body of /big.bin at cut bytes, one time only.
    testsupport::UpdateServer server(dir / "www", {.faults = {"/big.bin=truncate:" + std::to_string(cut) + ":times=1"}});
    // The relative target big.bin, and the file_size check below, both resolve inside work.
    testsupport::ScopedCurrentDir cwd(dir / "work");
    if (!server.Started()) {
        std::printf("the server did not start\n");
        return;
    }
    const std::string url = server.Url("/big.bin");
    uint32_t first = 0;
    uint32_t second = 0;
    {
        // The same downloader is reused, with Reset between the tries. Both tries write to
        // big.bin.
        CAutoDownload_Curl dl;
        if (dl.Prepare(url.c_str(), "big.bin", {}, 1)) dl.Run();
        first = dl.GetState();
        dl.Reset();
        if (dl.Prepare(url.c_str(), "big.bin", {}, 1)) dl.Run();
        second = dl.GetState();
    }
    const auto requests = server.Requests();
    // The last recorded request is taken as the second try. No requests gives 0.
    const uint64_t fetched = requests.empty() ? 0 : requests.back().bodyBytes;
    const uint64_t remainder = size - cut;
    // The run counts only if the first try failed, the second finished, and the file has its full
    // size.
    const bool right = first == DLS_FAILED && second == DLS_DONE && fs::file_size("big.bin") == size;
    std::printf("%d MiB cut at 90 %%: second try fetched %llu bytes of a remainder of %llu (%s)\n", mib,
                static_cast<unsigned long long>(fetched), static_cast<unsigned long long>(remainder),
                right ? "file complete" : "FILE WRONG");
    // If the run went wrong, the ratio is forced to 99, so the row misses the 1.05 target.
    benchtable::AtMost("resume after a cut at 90 %: fetched / remainder", benchtable::Figure(fetched / 1048576.0, "MiB"),
                       benchtable::Figure(remainder / 1048576.0, "MiB"), right ? double(fetched) / remainder : 99, 1.05);
}

}  // namespace

int main(int argc, char** argv) {
    // An overwrite flag of 0 keeps an existing DAV_BIN_DIR.
    setenv("DAV_BIN_DIR", BinDir().c_str(), 0);  // where the update server is found
    // command -v exits with 0 only when nginx is on PATH. Without it, only the resume figure is
    // measured.
    if (std::system("command -v nginx >/dev/null 2>&1") == 0) {
        ManyLaunchersThroughTheEdge(ArgInt(argc, argv, "--launchers", 20));
    } else {
        std::printf("nginx is not installed: the edge is not measured\n");
    }
    ResumeAfterACut(ArgInt(argc, argv, "--mib", 1024));
    // The exit status is always 0; the results go into the bench table rows.
    return 0;
}
